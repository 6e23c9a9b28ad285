// A game with no shared memory in it (no cabinet.json says otherwise): served
// without isolation, so that it starts and stays in one web process.
// one-web-process.sh watches the shell's web processes from its start and
// clicks the window once it has seen the line below.
const { test, eq, run } = CabinetTest;

test("the page is not isolated and has no shared memory", async () => {
  eq(self.crossOriginIsolated, false, "crossOriginIsolated");
  // Looked at without reading it: a read is a reach for shared memory, which
  // would start the game again isolated.
  const global = Object.getOwnPropertyDescriptor(self, "SharedArrayBuffer");
  eq(global === undefined || !("value" in global), true, "no SharedArrayBuffer");
});

test("the shell is done watching its web processes", async () => {
  const clicked = new Promise((resolve) => document.addEventListener("click", resolve, { once: true }));
  console.log("WEB PROCESSES COUNT");
  await clicked;
});

run();
