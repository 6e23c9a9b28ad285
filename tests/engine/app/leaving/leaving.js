// Links and forms to another site, against a server that counts what reaches
// it (leaving-server.py); with-counter.sh checks its counts after the run.
const { test, eq, run, sleep } = CabinetTest;
const here = () => location.href;
const start = location.href;

test("a form POST to another site is stopped before its request", async () => {
  const form = document.getElementById("post");
  form.action = `${counter}/post`;
  form.requestSubmit();
  await sleep(1500);
  eq(here(), start);
});

test("a form GET to another site is stopped before its request", async () => {
  const form = document.getElementById("get");
  form.action = `${counter}/get`;
  form.requestSubmit();
  await sleep(1500);
  eq(here(), start);
});

test("a link to another site is stopped before its request", async () => {
  const link = document.createElement("a");
  link.href = `${counter}/link`;
  document.body.append(link);
  link.click();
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
test("a location assignment to another site is refused at its response", async () => {
  location.href = `${counter}/assigned`;
  await sleep(1500);
  eq(here(), start);
});

test("a frame of another site still loads", async () => {
  const frame = document.createElement("iframe");
  frame.src = `${counter}/frame`;
  document.body.append(frame);
  await sleep(1500);
  eq(here(), start);
});

run();
