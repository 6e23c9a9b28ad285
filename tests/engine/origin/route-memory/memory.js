// Reads far larger than the web process could hold at once, through the
// route: each body is read a piece at a time as the page reads it, so the
// page gets every byte and stays alive. (The figures are bench/route-memory's.)
const { eq, run, test } = CabinetTest;

async function drain(url) {
  const reader = (await fetch(url)).body.getReader();
  let bytes = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return bytes;
    bytes += value.byteLength;
  }
}
const drainMany = async (url, count) =>
  (await Promise.all(Array.from({ length: count }, () => drain(url)))).reduce((a, b) => a + b, 0);

test("200 fetches of a 64 MiB file at once, each read with a reader", async () => {
  eq(await drainMany("streams.bin", 200), 200 * (64 << 20));
});

test("20 fetches of a 512 MiB file at once, each read with a reader", async () => {
  eq(await drainMany("whole.bin", 20), 20 * (512 << 20));
});

test("a 2 MB .gz that decodes to 2 GiB, read with a reader", async () => {
  eq(await drain("huge.data.gz"), 2 ** 31);
});

test("the page still answers after them", async () => {
  eq(await (await fetch("index.html")).text().then((t) => t.includes("memory.js")), true);
});

run();
