// Driven by second-launch.sh: after "SECOND-LAUNCH READY" it starts the shell
// again with URLs, then sends a user activity to the running instance; after
// "SECOND-LAUNCH PLAIN" it starts the shell once more without URLs, then sends
// one more activity.
const { test, eq, run, waitFor } = CabinetTest;

const urls = [];
Cabinet.addListener("appUrlOpen", ({ url }) => urls.push(url));

test("a second launch hands its URLs to the running game", async () => {
  console.log("SECOND-LAUNCH READY");
  await waitFor(() => urls.length >= 2, 20000, "the second launch's URLs");
  eq(urls, ["cabinet-demo://second/1", "cabinet-demo://second/2"]);
});

test("a user activity with a web page URL arrives as a URL open", async () => {
  console.log("SECOND-LAUNCH ACTIVITY");
  await waitFor(() => urls.length >= 3, 20000, "the activity's URL");
  eq(urls[2], "https://example.com/level/9");
});

test("a launch without URLs brings the same page forward", async () => {
  console.log("SECOND-LAUNCH PLAIN");
  await waitFor(() => urls.length >= 4, 20000, "the activity sent after that launch");
  eq(urls.slice(3), ["https://example.com/after-plain"]);
});

run();
