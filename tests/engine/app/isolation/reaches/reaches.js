// A game of "auto" isolation with nothing the scan finds, whose script makes
// a SharedArrayBuffer. Served without isolation it reads SharedArrayBuffer,
// as threaded builds do, and sees what a page without isolation sees; the
// shell then starts it again isolated, where it runs. reaches.sh runs it
// twice on one storage container: the second start is isolated from its
// first load.
const { test, eq, ok, run } = CabinetTest;

if (!self.crossOriginIsolated) {
  // The watch is the runtime's, shaped as the engine's own global would be.
  const watched = Object.getOwnPropertyDescriptor(window, "SharedArrayBuffer");
  const seen = {
    enumerable: watched && watched.enumerable,
    configurable: watched && watched.configurable,
    typeOf: typeof SharedArrayBuffer,
    inWindow: window.SharedArrayBuffer,
  };
  console.log(`SHARED MEMORY REACHED ${JSON.stringify(seen)}`);
  // Loaded again by the shell; nothing here ends the page.
} else {
  test("started again isolated, with shared memory", async () => {
    eq(typeof SharedArrayBuffer, "function", "SharedArrayBuffer");
    const buffer = new SharedArrayBuffer(16);
    const view = new Int32Array(buffer);
    Atomics.store(view, 0, 7);
    eq(Atomics.load(view, 0), 7);
    const descriptor = Object.getOwnPropertyDescriptor(window, "SharedArrayBuffer");
    eq([typeof descriptor.value, descriptor.writable, descriptor.enumerable, descriptor.configurable],
      ["function", true, false, true], "the engine's own global");
  });
  test("a shared memory made again reaches nothing more", async () => {
    const memory = new WebAssembly.Memory({ initial: 1, maximum: 2, shared: true });
    ok(memory.buffer instanceof SharedArrayBuffer);
    eq(WebAssembly.Memory.prototype.constructor, WebAssembly.Memory);
    // Time for a second start, which must not come.
    await CabinetTest.sleep(1500);
  });
  run();
}
