// Nothing serves 127.0.0.1:2: these pages can only fail, and must not replace
// the game. expect-output.sh checks that each went to the browser.
const { test, eq, run, sleep } = CabinetTest;

test("a link leaving the app keeps the game's page", async () => {
  const link = document.createElement("a");
  link.href = "http://127.0.0.1:2/link";
  document.body.append(link);
  link.click();
  await sleep(1500);
  eq(location.href, "cabinet://app/index.html");
});

test("assigning location keeps the game's page", async () => {
  location.href = "https://127.0.0.1:2/assigned";
  await sleep(1500);
  eq(location.href, "cabinet://app/index.html");
});

test("a window opened on a click goes to the browser", async () => {
  // click-on.sh clicks when it sees this line: a real gesture, which popups need.
  const clicked = new Promise((resolve) => {
    document.addEventListener("click", () => resolve(window.open("http://127.0.0.1:2/window")), { once: true });
  });
  console.log("NAVIGATION CLICK");
  eq(await clicked, null, "no window for the page");
  await sleep(500);
  eq(location.href, "cabinet://app/index.html");
});

test("frames inside the page still load", async () => {
  const frame = document.createElement("iframe");
  const loaded = new Promise((resolve) => (frame.onload = resolve));
  frame.src = "data:text/html,<p>inside</p>";
  document.body.append(frame);
  await loaded;
  eq(location.href, "cabinet://app/index.html");
});

run();
