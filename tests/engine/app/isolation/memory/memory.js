// A game of "auto" isolation whose script makes a shared WebAssembly.Memory
// without looking at SharedArrayBuffer: served without isolation, that alone
// has the shell start it again isolated (CMakeLists.txt counts its line
// once), in a new web process, the one it leaves ended.
const { test, eq, ok, run } = CabinetTest;

if (!self.crossOriginIsolated) {
  new WebAssembly.Memory({ initial: 1, maximum: 2, shared: true });
  console.log("SHARED MEMORY MADE");
} else {
  test("started again isolated, its memory shared", async () => {
    const memory = new WebAssembly.Memory({ initial: 1, maximum: 2, shared: true });
    ok(memory.buffer instanceof SharedArrayBuffer);
    eq(String(WebAssembly.Memory).includes("function Memory()"), true, "the engine's Memory");
  });
  // web-processes.sh counts the shell's web processes now: the one the page
  // left is ended, and no second start comes meanwhile.
  test("the shell is done counting its web processes", async () => {
    const clicked = new Promise((resolve) => document.addEventListener("click", resolve, { once: true }));
    console.log("WEB PROCESSES COUNT");
    await clicked;
  });
  run();
}
