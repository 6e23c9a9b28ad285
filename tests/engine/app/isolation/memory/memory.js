// A game of "auto" isolation whose script makes a shared WebAssembly.Memory
// without looking at SharedArrayBuffer: served without isolation, that alone
// has the shell start it again isolated (CMakeLists.txt counts its line once).
const { test, eq, ok, run } = CabinetTest;

if (!self.crossOriginIsolated) {
  new WebAssembly.Memory({ initial: 1, maximum: 2, shared: true });
  console.log("SHARED MEMORY MADE");
} else {
  test("started again isolated, its memory shared", async () => {
    const memory = new WebAssembly.Memory({ initial: 1, maximum: 2, shared: true });
    ok(memory.buffer instanceof SharedArrayBuffer);
    eq(String(WebAssembly.Memory).includes("function Memory()"), true, "the engine's Memory");
    await CabinetTest.sleep(1500);
  });
  run();
}
