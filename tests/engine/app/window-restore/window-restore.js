// Opened full screen; after "WINDOW F11" window-restore.sh presses F11. The
// window must then take the manifest's size, not the screen's it opened at.
const { test, run, waitFor } = CabinetTest;

const size = () => [window.innerWidth, window.innerHeight];
const isSize = (w, h) => () => window.innerWidth === w && window.innerHeight === h;

test("the game opens full screen", async () => {
  await waitFor(isSize(1280, 800), 15000, `the screen's size (now ${size()})`);
});

test("leaving full screen gives the manifest's window size", async () => {
  console.log("WINDOW F11");
  await waitFor(isSize(600, 760), 15000, `600x760 (now ${size()})`);
});

test("F11 goes full screen and back to that size again", async () => {
  console.log("WINDOW F11");
  await waitFor(isSize(1280, 800), 15000, `the screen's size (now ${size()})`);
  console.log("WINDOW F11");
  await waitFor(isSize(600, 760), 15000, `600x760 (now ${size()})`);
});

run();
