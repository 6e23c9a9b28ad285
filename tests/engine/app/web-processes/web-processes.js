// web-processes.sh counts the shell's web processes when it sees the line
// below, and clicks the window once it has its answer.
const { test, ok, eq, run } = CabinetTest;

test("the game's page runs cross-origin isolated, with shared memory", async () => {
  eq(crossOriginIsolated, true);
  ok(new SharedArrayBuffer(8) instanceof SharedArrayBuffer);
});

test("the shell is done counting its web processes", async () => {
  const clicked = new Promise((resolve) => document.addEventListener("click", resolve, { once: true }));
  console.log("WEB PROCESSES COUNT");
  await clicked;
});

run();
