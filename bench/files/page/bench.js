// The Filesystem service through the real web view. Prints "BENCH name value"
// lines for bench/files/run, then closes the window.
const fs = Cabinet.services.Filesystem;
const probe = Cabinet.services.Probe;
const meter = Cabinet.services.BenchMeter;
const docs = { directory: "DOCUMENTS" };
const MiB = 1024 * 1024;
const bigBytes = 64 * MiB;
const base64Length = Math.ceil(bigBytes / 3) * 4;

function report(name, value) { console.log(`BENCH ${name} ${value}`); }

async function timed(work) {
  const start = performance.now();
  const value = await work();
  return { ms: performance.now() - start, value };
}

// Best time of `runs`, and the largest shell peak over the idle size seen.
async function measure(runs, idle, work) {
  let best = Infinity, peak = 0;
  for (let i = 0; i < runs; i++) {
    await meter.resetPeak();
    const { ms } = await timed(work);
    best = Math.min(best, ms);
    peak = Math.max(peak, (await meter.memory()).VmHWM - idle);
  }
  return { ms: best, peak };
}

async function main() {
  try {
    await new Promise((r) => setTimeout(r, 500));
    const idle = (await meter.resetPeak()).VmHWM;
    report("idle_rss", idle);

    let last = null;
    const read = await measure(3, idle, async () => {
      last = null;
      last = (await fs.readFile({ path: "big.bin", ...docs })).data;
      if (last.length !== base64Length) throw new Error(`readFile gave ${last.length} characters`);
    });
    report("readfile_ms", read.ms);
    report("readfile_peak", read.peak);

    const bridge = await measure(3, idle, async () => {
      const { data } = await probe.text({ length: base64Length });
      if (data.length !== base64Length) throw new Error("probe text length");
    });
    report("probe_text_ms", bridge.ms);
    report("probe_text_peak", bridge.peak);

    const write = await measure(3, idle, () => fs.writeFile({ path: "written.bin", ...docs, data: last }));
    report("writefile_ms", write.ms);
    last = null;

    const before = (await meter.resetPeak()).VmHWM;
    let total = 0;
    const chunks = await timed(() => fs.readFileInChunks(
        { path: "huge.bin", ...docs, chunkSize: MiB }, (result) => { total += result.data.length; }));
    // The kernel's counters are approximate to about a MiB; a peak below the start is none.
    const chunkPeak = Math.max(0, (await meter.memory()).VmHWM - before);
    if (total !== Math.ceil(256 * MiB / 3) * 4) throw new Error(`chunks gave ${total} characters`);
    report("chunks_ms", chunks.ms);
    report("chunks_peak", chunkPeak);

    const append = await timed(async () => {
      for (let i = 0; i < 1000; i++) {
        await fs.appendFile({ path: "records.txt", ...docs, data: `record ${i}\n`, encoding: "utf8" });
      }
    });
    report("append_ms", append.ms);

    const list = await measure(3, idle, async () => {
      const { files } = await fs.readdir({ path: "many", ...docs });
      if (files.length !== 10000) throw new Error(`readdir gave ${files.length} entries`);
    });
    report("readdir_ms", list.ms);
    report("done", 1);
  } catch (e) {
    console.log(`BENCH error ${String(e && e.message || e).replace(/\s+/g, "_")}`);
  }
  window.close();
}

main();
