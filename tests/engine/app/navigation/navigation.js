// Nothing serves 127.0.0.1:2: these pages can only fail, and must not replace
// the game. expect-output.sh checks that only the real click's went to the
// browser: the scripted ones had no player behind them.
const { test, eq, run, sleep } = CabinetTest;

test("a scripted link leaving the app keeps the game's page", async () => {
  const link = document.createElement("a");
  link.href = "http://127.0.0.1:2/link";
  document.body.append(link);
  link.click();
  await sleep(1500);
  eq(location.href, location.origin + "/index.html");
});

test("assigning location keeps the game's page", async () => {
  location.href = "https://127.0.0.1:2/assigned";
  await sleep(1500);
  eq(location.href, location.origin + "/index.html");
});

test("empty pages never replace the game", async () => {
  for (const target of ["about:blank", "about:srcdoc", "about:blank#x", "ABOUT:BLANK"]) {
    window.gameStillHere = target;
    location.href = target;
    await sleep(700);
    eq(location.href, location.origin + "/index.html", target);
    eq(window.gameStillHere, target, `${target}: the same document`);
  }
  window.gameStillHere = "open";
  window.open("about:blank", "_self");
  await sleep(700);
  eq(window.gameStillHere, "open", "window.open(..., '_self')");
});

test("a window opened on a click goes to the browser", async () => {
  // click-on.sh clicks when it sees this line: a real gesture, which popups need.
  const clicked = new Promise((resolve) => {
    document.addEventListener("click", () => resolve(window.open("http://127.0.0.1:2/window")), { once: true });
  });
  console.log("NAVIGATION CLICK");
  eq(await clicked, null, "no window for the page");
  await sleep(500);
  eq(location.href, location.origin + "/index.html");
});

test("frames inside the page still load", async () => {
  for (const src of ["data:text/html,<p>inside</p>", "about:blank", "index.html?frame"]) {
    const frame = document.createElement("iframe");
    const loaded = new Promise((resolve) => (frame.onload = resolve));
    frame.src = src;
    document.body.append(frame);
    await loaded;
    eq(location.href, location.origin + "/index.html", src);
  }
  const srcdoc = document.createElement("iframe");
  const loaded = new Promise((resolve) => (srcdoc.onload = resolve));
  srcdoc.srcdoc = "<p>inside</p>";
  document.body.append(srcdoc);
  await loaded;
  eq(srcdoc.contentDocument.body.textContent, "inside");
});

run();
