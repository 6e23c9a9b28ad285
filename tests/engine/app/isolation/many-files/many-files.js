// A game of 20,000 files of 4 KiB (many-files.sh writes them), some of them
// untyped: nothing in it needs shared memory, so it is served without
// isolation however many names the scan goes through.
const { test, eq, run } = CabinetTest;

test("20,000 files and not isolated", async () => {
  eq(self.crossOriginIsolated, false, "crossOriginIsolated");
  // Looked at without reading it, which would be a reach for shared memory.
  eq("value" in Object.getOwnPropertyDescriptor(self, "SharedArrayBuffer"), false, "watched");
  const file = await fetch("assets/19/file-19999.bin");
  eq([file.status, (await file.arrayBuffer()).byteLength], [200, 4096], "the last file");
});

run();
