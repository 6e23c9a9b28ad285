// The first sheet narrows the window; the next ones must come as a sheet of
// their own, over the game.
const { test, eq, rejects, waitFor, run } = CabinetTest;
const Share = () => window.Cabinet.services.Share;

test("narrow the window", async () => {
  await rejects(Share().share({ text: "resize" }), { message: "Share canceled" });
  await waitFor(() => window.innerWidth < 700, 10000, "a narrow window");
});

test("a narrow window gets a sheet of its own; a second share is refused", async () => {
  const first = Share().share({ text: "Level 3 cleared", url: "https://example.com/l/3" });
  await rejects(Share().share({ text: "again" }),
                { message: "Can't share while sharing is in progress" });
  eq(await first, { activityType: "copy" });
});

test("Escape dismisses the dark sheet", async () => {
  await rejects(Share().share({ text: "esc" }), { message: "Share canceled" });
});

test("closing the sheet's window dismisses it", async () => {
  await rejects(Share().share({ text: "close" }), { message: "Share canceled" });
});

run();
