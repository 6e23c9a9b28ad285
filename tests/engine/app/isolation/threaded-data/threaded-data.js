// A threaded module shipped as engine.data (no .wasm name, served untyped):
// the scan knows it by its first bytes, so the page is isolated from its
// first load and is never started again (reaches.sh-style counts in
// CMakeLists.txt: no line of the shell's about starting again).
const { test, eq, ok, run } = CabinetTest;

test("isolated from the first load, with shared memory", async () => {
  eq(self.crossOriginIsolated, true, "crossOriginIsolated");
  eq(typeof SharedArrayBuffer, "function", "SharedArrayBuffer");
  ok(new SharedArrayBuffer(8) instanceof SharedArrayBuffer);
  eq(performance.getEntriesByType("navigation")[0].type, "navigate", "the first load");
});

test("the module is the threaded one", async () => {
  const bytes = await (await fetch("engine.data")).arrayBuffer();
  const module = await WebAssembly.compile(bytes);
  const memory = WebAssembly.Module.imports(module).find((entry) => entry.kind === "memory");
  eq(memory && memory.name, "memory", "its imported memory");
  const shared = new WebAssembly.Memory({ initial: 1, maximum: 256, shared: true });
  await WebAssembly.instantiate(module, { env: { memory: shared } });
});

run();
