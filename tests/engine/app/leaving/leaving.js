// Links, forms and windows to another site, against a server that counts what
// reaches it (leaving-server.py) and a recording browser; with-counter.sh
// checks both after the run. Only the player's own clicks (click-on.sh clicks
// each time the page prints "LEAVING CLICK") may open the browser, once each.
const { test, eq, run, sleep } = CabinetTest;
const here = () => location.href;
const start = location.href;

// A link over the whole window, for click-on.sh's real click.
const clickLink = (path) => {
  const link = document.createElement("a");
  link.href = `${counter}${path}`;
  link.style.cssText = "position:fixed;inset:0;display:block";
  document.body.append(link);
  return link;
};

const playerClick = async (link) => {
  const clicked = new Promise((resolve) => link.addEventListener("click", resolve, { once: true }));
  console.log("LEAVING CLICK");
  await clicked;
  await sleep(1500);
  link.remove();
};

test("a form POST to another site is stopped before its request, and opens nothing", async () => {
  const form = document.getElementById("post");
  form.action = `${counter}/post`;
  form.requestSubmit();
  await sleep(1500);
  eq(here(), start);
});

test("a form GET to another site is stopped before its request, and opens nothing", async () => {
  const form = document.getElementById("get");
  form.action = `${counter}/get`;
  form.requestSubmit();
  await sleep(1500);
  eq(here(), start);
});

test("scripted clicks on a link to another site open nothing", async () => {
  const link = document.createElement("a");
  link.href = `${counter}/link`;
  document.body.append(link);
  for (let i = 0; i < 30; i++) link.click();
  await sleep(1500);
  eq(here(), start);
});

test("a link the game handles itself is left to it", async () => {
  const link = document.createElement("a");
  link.href = `${counter}/handled`;
  link.addEventListener("click", (event) => event.preventDefault());
  document.body.append(link);
  link.click();
  await sleep(500);
  eq(here(), start);
});

// Known limit: no event comes before it, so the shell refuses it at its response.
test("location assignments to another site are refused at their response, and open nothing", async () => {
  for (let i = 0; i < 5; i++) {
    location.href = `${counter}/assigned`;
    await sleep(400);
  }
  await sleep(1000);
  eq(here(), start);
});

test("form.submit() to another site opens nothing", async () => {
  const form = document.getElementById("post");
  form.action = `${counter}/submitted`;
  form.submit();
  await sleep(1500);
  eq(here(), start);
});

test("window.open() without the player opens nothing", async () => {
  for (let i = 0; i < 20; i++) eq(window.open(`${counter}/window`), null);
  await sleep(1500);
  eq(here(), start);
});

test("a refresh to another site opens nothing", async () => {
  const refresh = document.createElement("meta");
  refresh.httpEquiv = "refresh";
  refresh.content = `0;url=${counter}/refreshed`;
  document.head.append(refresh);
  await sleep(1500);
  refresh.remove();
  eq(here(), start);
});

test("a frame of another site still loads", async () => {
  const frame = document.createElement("iframe");
  frame.src = `${counter}/frame`;
  document.body.append(frame);
  await sleep(1500);
  frame.remove();
  eq(here(), start);
});

test("one real click opens the browser once, whatever its handler does", async () => {
  const link = clickLink("/real-link");
  const extra = document.createElement("a");
  extra.href = `${counter}/real-extra`;
  document.body.append(extra);
  link.addEventListener("click", () => {
    for (let i = 0; i < 50; i++) extra.click();
    for (let i = 0; i < 20; i++) window.open(`${counter}/real-window`);
  });
  await playerClick(link);
  extra.remove();
  eq(here(), start);
});

test("a replaced URL.prototype hands the browser nothing of the page's", async () => {
  const forged = "http://x.example/a\nExec=/bin/sh b\tc";
  const saved = {};
  for (const name of ["href", "protocol", "origin", "host", "pathname"]) {
    saved[name] = Object.getOwnPropertyDescriptor(URL.prototype, name);
    Object.defineProperty(URL.prototype, name, {
      configurable: true,
      get: () => (name === "protocol" ? "http:" : forged),
    });
  }
  try {
    await playerClick(clickLink("/replaced"));
  } finally {
    for (const [name, descriptor] of Object.entries(saved))
      Object.defineProperty(URL.prototype, name, descriptor);
  }
  eq(here(), start);
});

test("at most three launches a minute, however often the player clicks", async () => {
  for (const path of ["/third", "/fourth", "/fifth"]) await playerClick(clickLink(path));
  eq(here(), start);
});

run();
