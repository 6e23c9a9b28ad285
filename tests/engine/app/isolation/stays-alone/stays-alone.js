// The manifest says false: the page that reaches for shared memory is not
// watched and not started again (CMakeLists.txt counts no line of the shell's
// about it), and the storage container keeps no note of it.
const { test, eq, run } = CabinetTest;

test("no watch: the engine's own absent global", async () => {
  eq(Object.getOwnPropertyDescriptor(window, "SharedArrayBuffer"), undefined, "descriptor");
  eq("SharedArrayBuffer" in window, false, "in window");
  eq(String(WebAssembly.Memory).includes("function Memory()"), true, "the engine's Memory");
});

test("reaching for shared memory leaves the page where it is", async () => {
  eq(typeof SharedArrayBuffer, "undefined", "SharedArrayBuffer");
  new WebAssembly.Memory({ initial: 1, maximum: 2, shared: true });
  await CabinetTest.sleep(1500);
  eq(self.crossOriginIsolated, false, "crossOriginIsolated");
  eq(performance.getEntriesByType("navigation")[0].type, "navigate", "still the first load");
});

run();
