// 100,000 mixed calls (reads, writes, appends, lists, stats, renames, copies,
// deletes and calls that must fail), 64 in flight. Every call must be answered
// with what it should give. "SOAK-MARK" lines let the runner sample the
// shell's memory after a warm-up and at the end.
const { test, eq, ok, run, sleep } = CabinetTest;
const Fs = Cabinet.services.Filesystem;
const D = { directory: "DOCUMENTS" };
const TOTAL = SOAK_CALLS, WARMUP = Math.min(5000, TOTAL / 10), IN_FLIGHT = 64;

const expectCode = (promise, code) =>
  promise.then(() => { throw new Error(`expected ${code}`); },
               (e) => { if (e.code !== code) throw new Error(`got ${e.code} (${e.message}), expected ${code}`); });

// One call of the mix, chosen by its number; each checks its own answer.
function oneCall(i) {
  const slot = i % 16, file = `f${slot}.txt`, text = `content ${slot}`;
  switch (i % 12) {
    case 0: return Fs.writeFile({ path: file, ...D, data: text, encoding: "utf8" });
    case 1: return Fs.readFile({ path: "fixed.txt", ...D, encoding: "utf8" })
        .then((r) => eq(r.data, "fixed"));
    case 2: return Fs.appendFile({ path: `log${slot}.txt`, ...D, data: "x", encoding: "utf8" });
    case 3: return Fs.readdir({ path: "dir", ...D }).then((r) => eq(r.files.length, 3));
    case 4: return Fs.stat({ path: "fixed.txt", ...D }).then((r) => eq(r.size, 5));
    case 5: return Fs.writeFile({ path: `r${i}.bin`, ...D, data: btoa("rename me") })
        .then(() => Fs.rename({ from: `r${i}.bin`, to: `moved${slot}.bin`, ...D }));
    case 6: return Fs.copy({ from: "fixed.txt", to: `copy${slot}.txt`, ...D });
    case 7: return expectCode(Fs.readFile({ path: `missing${i}.txt`, ...D }), "OS-PLUG-FILE-0008");
    case 8: return expectCode(Fs.stat({ path: "../outside", ...D }), "OS-PLUG-FILE-0006");
    case 9: return expectCode(Fs.writeFile({ path: "x.txt", ...D }), "OS-PLUG-FILE-0005");
    case 10: return Fs.readFile({ path: "fixed.bin", ...D }).then((r) => eq(r.data, btoa("bytes")));
    default: return Fs.deleteFile({ path: `copy${slot}.txt`, ...D })
        .catch((e) => { if (e.code !== "OS-PLUG-FILE-0008") throw e; });
  }
}

async function soak(from, to, tally) {
  let next = from;
  const worker = async () => {
    while (next < to) {
      const i = next++;
      try {
        await oneCall(i);
        tally.ok++;
      } catch (e) {
        tally.failed++;
        if (tally.failed <= 5) console.log(`SOAK-FAILURE call ${i}: ${e.message}`);
      }
    }
  };
  await Promise.all(Array.from({ length: IN_FLIGHT }, worker));
}

test("100,000 mixed calls are all answered as they should be", async () => {
  await Fs.writeFile({ path: "fixed.txt", ...D, data: "fixed", encoding: "utf8" });
  await Fs.writeFile({ path: "fixed.bin", ...D, data: btoa("bytes") });
  for (const name of ["a", "b", "c"])
    await Fs.writeFile({ path: `dir/${name}.txt`, ...D, data: name, encoding: "utf8", recursive: true });
  const tally = { ok: 0, failed: 0 };
  const started = Date.now();
  await soak(0, WARMUP, tally);
  console.log("SOAK-MARK warm");
  await sleep(1000);
  await soak(WARMUP, TOTAL, tally);
  console.log(`SOAK-RESULT ${tally.ok + tally.failed} answered, ${tally.failed} failed, ` +
              `${Date.now() - started} ms`);
  console.log("SOAK-MARK end");
  await sleep(3000);
  console.log("SOAK-MARK settled");
  await sleep(500);
  eq(tally.ok + tally.failed, TOTAL, "calls answered");
  eq(tally.failed, 0, "calls failed");
});
run();
