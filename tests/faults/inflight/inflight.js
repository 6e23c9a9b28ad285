// A page reloaded, then its window closed, while calls, chunk streams and
// downloads are in flight. After the reload no answer of the old page may
// reach the new one: every answer must match the call it came for.
const { test, eq, ok, run, sleep } = CabinetTest;
const Fs = Cabinet.services.Filesystem;
const DOCS = { directory: "DOCUMENTS" };
const LETTERS = ["A", "B", "C", "D", "E"];

function startEverything(tag) {
  // Chunk streams of a big file, a slow download with progress, and plain
  // calls, none awaited.
  Fs.readFileInChunks({ path: "big.txt", ...DOCS, encoding: "utf8", chunkSize: 256 }, () => {});
  Fs.readFileInChunks({ path: "big.txt", ...DOCS, chunkSize: 1000 }, () => {});
  Fs.downloadFile({ url: SERVER + "/slow.bin", path: `dl-${tag}.bin`, progress: true }).catch(() => {});
  Fs.downloadFile({ url: SERVER + "/file.bin", path: `dl2-${tag}.bin` }).catch(() => {});
  for (let i = 0; i < 200; i++) {
    Fs.readFile({ path: `${LETTERS[i % 5]}.txt`, ...DOCS, encoding: "utf8" }).catch(() => {});
    Fs.writeFile({ path: `w${i % 7}.txt`, ...DOCS, data: tag.repeat(1000), encoding: "utf8" }).catch(() => {});
  }
}

const phase = sessionStorage.getItem("phase") || "first";
if (phase === "first") {
  (async () => {
    for (const letter of LETTERS)
      await Fs.writeFile({ path: `${letter}.txt`, ...DOCS, data: letter, encoding: "utf8" });
    await Fs.writeFile({ path: "big.txt", ...DOCS, data: "x".repeat(4 << 20), encoding: "utf8" });
    startEverything("first");
    await sleep(100);
    sessionStorage.setItem("phase", "second");
    console.log("INFLIGHT reloading with calls in flight");
    location.reload();
  })();
} else {
  let strayEvents = 0;
  Fs.addListener("progress", () => strayEvents++);
  test("after a reload every answer matches its own call", async () => {
    const reads = [];
    for (let i = 0; i < 300; i++) {
      const letter = LETTERS[i % 5];
      reads.push(Fs.readFile({ path: `${letter}.txt`, ...DOCS, encoding: "utf8" })
        .then((r) => eq(r.data, letter, `read ${i}`)));
    }
    await Promise.all(reads);
    const chunks = [];
    await Fs.readFileInChunks({ path: "C.txt", ...DOCS, encoding: "utf8", chunkSize: 1 },
                              (r) => chunks.push(r));
    eq(chunks.map((c) => c.data).join(""), "C");
    await sleep(1500);  // late answers of the old page arrive meanwhile
    eq((await Fs.stat({ path: "A.txt", ...DOCS })).size, 1);
  });
  test("the old page's download events", async () => {
    // Events are not answers: they go to whoever listens on the service.
    console.log(`INFLIGHT progress events from the old page's download: ${strayEvents}`);
    ok(true);
  });
  CabinetTest.keepOpen = true;
  run().then(async () => {
    startEverything("second");
    await sleep(50);
    console.log("INFLIGHT closing the window with calls in flight");
    window.close();
  });
}
