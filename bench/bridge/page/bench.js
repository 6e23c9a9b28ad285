// One page for both programs: the shell (window.Cabinet) and bare-webkit
// (a "bare" script message handler). The mode comes from the environment.
const firstScript = Date.now();
const onBridge = !!window.Cabinet;
const bare = onBridge ? null : window.webkit.messageHandlers.bare;

async function post(message) {
  const reply = await bare.postMessage(JSON.stringify(message));
  return reply ? JSON.parse(reply) : undefined;
}

const api = onBridge ? {
  echo: (options) => Cabinet.services.Probe.echo(options),
  text: async (length) => (await Cabinet.services.Probe.text({ length })).data,
  upload: async (data) => (await Cabinet.services.Probe.measure({ data })).length,
  memory: () => Cabinet.services.Bench.memory(),
  mode: async () => (await Cabinet.services.Bench.mode()).mode,
  print: async (line) => console.log(line),
  quit: () => window.close(),
} : {
  echo: (options) => post({ op: "echo", ...options }),
  text: (length) => new Promise((resolve) => { window.__receive = resolve; post({ op: "text", length }); }),
  // The string itself, posted as it is: the engine's plain way to the shell.
  upload: async (data) => JSON.parse(await bare.postMessage(data)).length,
  memory: () => post({ op: "memory" }),
  mode: async () => (await post({ op: "mode" })).mode,
  print: (line) => post({ op: "print", line }),
  quit: () => post({ op: "quit" }),
};

async function serial(count) {
  const start = performance.now();
  for (let i = 0; i < count; i++) await api.echo({ i });
  return ((performance.now() - start) * 1000) / count;
}

function inFlight(count, width) {
  const start = performance.now();
  return new Promise((resolve) => {
    let next = 0, done = 0;
    const launch = () => {
      if (next >= count) return;
      const i = next++;
      api.echo({ i }).then(() => {
        if (++done === count) resolve(((performance.now() - start) * 1000) / count);
        else launch();
      });
    };
    for (let k = 0; k < width; k++) launch();
  });
}

async function roundTrip() {
  await serial(300);
  const serialUs = await serial(10000);
  await inFlight(1000, 64);
  const inFlightUs = await inFlight(10000, 64);
  await api.print(`BENCH roundtrip serial_us ${serialUs.toFixed(1)} inflight_us ${inFlightUs.toFixed(1)}`);
}

// 256 MiB in 1 MiB answers of one kept-alive call: the shell's memory must
// stay bounded by flow control, not grow with the stream.
async function longStream(idle) {
  const start = performance.now();
  let bytes = 0;
  await Cabinet.services.Probe.textStream({ chunks: 256, chunkLength: 1 << 20 }, (r) => {
    if (r && r.data) bytes += r.data.length;
  });
  const ms = performance.now() - start;
  const after = await api.memory();
  await api.print(`BENCH stream bytes ${bytes} mbps ${(bytes / 1e6 / (ms / 1000)).toFixed(1)} ` +
    `shell_idle_kib ${idle.shellRssKiB} shell_hwm_kib ${after.shellHwmKiB}`);
}

async function largeAnswers() {
  await api.text(1 << 20);
  const idle = await api.memory();
  if (onBridge) await longStream(idle);
  for (const length of [16 << 10, 64 << 10, 256 << 10, 1 << 20, 16 << 20, 64 << 20]) {
    // Small answers are timed in batches (the clock has 1 ms steps), large
    // ones one by one, keeping the best.
    const batch = length >= 16 << 20 ? 1 : Math.max(4, (32 << 20) / length);
    const rounds = length >= 16 << 20 ? 3 : 3;
    let best = Infinity;
    for (let r = 0; r < rounds; r++) {
      const start = performance.now();
      for (let b = 0; b < batch; b++) {
        const text = await api.text(length);
        if (text.length !== length || text.charCodeAt(length - 1) !== 97 + ((length - 1) % 26))
          throw new Error(`wrong text of length ${text.length}`);
      }
      best = Math.min(best, (performance.now() - start) / batch);
    }
    await api.print(`BENCH text bytes ${length} mbps ${(length / 1e6 / (best / 1000)).toFixed(1)}`);
  }
  const peak = await api.memory();
  await api.print(`BENCH memory shell_idle_kib ${idle.shellRssKiB} shell_hwm_kib ${peak.shellHwmKiB} ` +
    `web_idle_kib ${idle.webRssKiB} web_hwm_kib ${peak.webHwmKiB}`);
}

// A 64 MiB string option sent to the shell, best of 3, and the shell's peak.
async function largeUploads() {
  const length = 64 << 20;
  const data = "0123456789abcdef".repeat(length / 16);
  await api.upload(data.slice(0, 1 << 20));
  const idle = await api.memory();
  let best = Infinity;
  for (let r = 0; r < 3; r++) {
    const start = performance.now();
    const got = await api.upload(data);
    if (got !== length) throw new Error(`the shell got ${got} bytes`);
    best = Math.min(best, performance.now() - start);
  }
  const peak = await api.memory();
  await api.print(`BENCH upload bytes ${length} mbps ${(length / 1e6 / (best / 1000)).toFixed(1)} ` +
    `shell_idle_kib ${idle.shellRssKiB} shell_hwm_kib ${peak.shellHwmKiB}`);
}

// A million calls made at once, then all awaited: the runtime holds those
// beyond its window in the page, so the shell's peak stays near its idle
// figure however many calls the page makes.
async function flood() {
  const count = 1000000;
  await inFlight(1000, 64);
  const idle = await api.memory();
  const start = performance.now();
  const calls = new Array(count);
  for (let i = 0; i < count; i++) calls[i] = api.echo({ i });
  const answers = await Promise.all(calls);
  const ms = performance.now() - start;
  for (let i = 0; i < count; i += 9973) {
    if (answers[i].options.i !== i) throw new Error(`call ${i} got the answer of ${answers[i].options.i}`);
  }
  const peak = await api.memory();
  await api.print(`BENCH flood calls ${answers.length} calls_per_s ${(count / (ms / 1000)).toFixed(0)} ` +
    `shell_idle_kib ${idle.shellRssKiB} shell_hwm_kib ${peak.shellHwmKiB} ` +
    `web_idle_kib ${idle.webRssKiB} web_hwm_kib ${peak.webHwmKiB}`);
}

(async () => {
  let mode = "";
  try {
    mode = await api.mode();
    if (mode === "startup") await api.print(`BENCH first-script ${firstScript}`);
    else if (mode === "roundtrip") await roundTrip();
    else if (mode === "large") await largeAnswers();
    else if (mode === "upload") await largeUploads();
    else if (mode === "flood") await flood();
    else await api.print(`BENCH error unknown mode "${mode}"`);
  } catch (e) {
    await api.print(`BENCH error ${e && e.message}`);
  }
  api.quit();
})();
