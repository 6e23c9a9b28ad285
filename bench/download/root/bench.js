// Downloads through the real shell, timed on the page. bench-config.js sets
// window.BENCH = { server, mode: "single" | "concurrent", file, runs, count }.
const config = window.BENCH;
const fs = Cabinet.services.Filesystem;

// Watches a 10 ms interval timer and keeps how late its ticks came.
function timerProbe() {
  const period = 10;
  let last = performance.now();
  let worst = 0;
  const lateness = [];
  const id = setInterval(() => {
    const now = performance.now();
    const late = Math.max(0, now - last - period);
    lateness.push(late);
    worst = Math.max(worst, late);
    last = now;
  }, period);
  return {
    stop() {
      clearInterval(id);
      lateness.sort((a, b) => a - b);
      const median = lateness.length ? lateness[Math.floor(lateness.length / 2)] : 0;
      return { worst, median, ticks: lateness.length };
    },
  };
}

async function single() {
  for (let i = 0; i < config.runs; i++) {
    const started = performance.now();
    // A new name each run, as curl -o writes a new file: replacing a large
    // file would add the old one's removal to the time.
    await fs.downloadFile({ url: `${config.server}/${config.file}`, path: `bench/${i}-${config.file}` });
    console.log(`BENCH seconds ${(performance.now() - started) / 1000}`);
  }
}

async function concurrent() {
  const idle = timerProbe();
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const quiet = idle.stop();
  const busy = timerProbe();
  const started = performance.now();
  const downloads = [];
  for (let i = 0; i < config.count; i++)
    downloads.push(fs.downloadFile({ url: `${config.server}/${config.file}`, path: `many/${i}.bin` }));
  await Promise.all(downloads);
  const seconds = (performance.now() - started) / 1000;
  const loaded = busy.stop();
  console.log(`BENCH concurrent_seconds ${seconds.toFixed(3)}`);
  console.log(`BENCH idle_timer_worst_ms ${quiet.worst.toFixed(1)}`);
  console.log(`BENCH idle_timer_median_ms ${quiet.median.toFixed(1)}`);
  console.log(`BENCH busy_timer_worst_ms ${loaded.worst.toFixed(1)}`);
  console.log(`BENCH busy_timer_median_ms ${loaded.median.toFixed(1)}`);
  console.log(`BENCH busy_timer_ticks ${loaded.ticks}`);
}

(async () => {
  try {
    if (config.mode === "concurrent") await concurrent();
    else await single();
  } catch (error) {
    console.log(`BENCH error ${error && error.message} ${error && error.code}`);
  }
  window.close();
})();
