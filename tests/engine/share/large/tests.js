// The scripts in share-actions.json play the user, one per presented sheet, in order.
const { test, eq, ok, rejects, run } = CabinetTest;
const Share = () => window.Cabinet.services.Share;
const SAMPLE = "file://@SHARE_ROOT@/sample.txt";

test("canShare answers true whatever its options", async () => {
  eq(await Share().canShare(), { value: true });
  eq(await Share().canShare({ text: 1, url: "x" }), { value: true });
});

test("nothing to share is refused", async () => {
  const message = "Must provide at least url, text or files";
  await rejects(Share().share({ title: "Only a title" }), { message, code: undefined });
  await rejects(Share().share({ url: "not a url", files: [7, "/not/a/url"] }), { message });
  await rejects(Share().share({ files: [] }), { message });
});

test("a second share while the popover is shown is refused; the first is answered later", async () => {
  const first = Share().share({
    text: "My score: 42", url: "https://example.com/score/42", title: "Score",
  });
  await rejects(Share().share({ text: "again" }),
                { message: "Can't share while sharing is in progress", code: undefined });
  eq(await first, { activityType: "copy" }, "picking copy");
});

test("Escape dismisses the dark popover", async () => {
  await rejects(Share().share({ text: "esc" }), { message: "Share canceled", code: undefined });
});

test("a click outside dismisses", async () => {
  await rejects(Share().share({ text: "outside" }), { message: "Share canceled" });
});

test("Cancel dismisses, and a share after it proceeds", async () => {
  await rejects(Share().share({ text: "cancel" }), { message: "Share canceled" });
  const mail = { text: "after", url: "https://example.com/x", title: "Mail", files: [SAMPLE] };
  eq(await Share().share(mail), { activityType: "email" });
});

test("a failing activity answers Error sharing item with its cause", async () => {
  const e = await rejects(Share().share({ url: "x-cabinet-test-nohandler:1" }),
                          { message: "Error sharing item", code: undefined });
  ok(e.cause && e.cause.domain && e.cause.message, "cause: " + JSON.stringify(e.cause));
  const mail = await rejects(Share().share({ text: "x", title: "please fail" }),
                             { message: "Error sharing item" });
  ok(mail.cause && mail.cause.code === 3, "mail cause: " + JSON.stringify(mail.cause));
});

test("save copies a shared file where the user chose", async () => {
  eq(await Share().share({ files: [SAMPLE] }), { activityType: "save" });
});

test("the arrows walk down to Cancel and Return chooses it", async () => {
  await rejects(Share().share({ text: "keys" }), { message: "Share canceled", code: undefined });
});

run();
