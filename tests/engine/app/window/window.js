// Driven by window.sh: after "WINDOW F11" it presses F11, after "WINDOW CLICK"
// it clicks the page (a user gesture, which the Fullscreen API needs).
const { test, eq, run, waitFor } = CabinetTest;

const size = () => [window.innerWidth, window.innerHeight];
const isSize = (w, h) => () => window.innerWidth === w && window.innerHeight === h;

test("the window has the manifest's size", async () => {
  await waitFor(isSize(800, 600), 15000, "an 800x600 window");
});

test("F11 toggles full screen", async () => {
  console.log("WINDOW F11");
  await waitFor(isSize(1280, 800), 15000, `the screen's size (now ${size()})`);
  console.log("WINDOW F11");
  await waitFor(isSize(800, 600), 15000, `the window's size again (now ${size()})`);
});

test("the page's Fullscreen API still works", async () => {
  const clicked = new Promise((resolve) =>
    document.addEventListener("click", () => resolve(document.documentElement.requestFullscreen()),
                              { once: true }));
  console.log("WINDOW CLICK");
  await clicked;
  await waitFor(() => document.fullscreenElement === document.documentElement, 15000,
                "the page in full screen");
  await waitFor(isSize(1280, 800), 15000, `the screen's size (now ${size()})`);
  await document.exitFullscreen();
  await waitFor(isSize(800, 600), 15000, `the window's size again (now ${size()})`);
});

run();
