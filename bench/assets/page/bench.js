// Asset loading, timed on the page, for bench/assets/run. bench-config.js sets
// window.BENCH = { what: "large" | "small" | "requests" (the small files by
// fetch(new Request(path))), bundle, bundleBytes, smallCount,
// smallBytes, http }; with `http` the shell's page asks with cache: "no-store",
// which its web process's route leaves to the HTTP origin. In the shell the page prints on its console; in
// cabinet-assets-bare through the "bare" handler, where benchMapFile (the
// mapped-file experiment) may also be defined.
const config = window.BENCH;
const bare = window.Cabinet ? null : window.webkit.messageHandlers.bare;
const print = (line) => (bare ? bare.postMessage(line) : console.log(line));
const quit = () => (bare ? bare.postMessage("quit") : window.close());
const mapped = typeof window.benchMapFile === "function";
const route = mapped ? "mapped" : bare ? "scheme" : config.http ? "http" : "shell";
const options = config.http ? { cache: "no-store" } : undefined;

async function load(path) {
  if (mapped) return window.benchMapFile(path).buffer;
  const response = await fetch(config.what === "requests" ? new Request(path) : path, options);
  if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`);
  return response.arrayBuffer();
}

function smallNames() {
  return Array.from({ length: config.smallCount }, (_, i) => `small/${String(i).padStart(4, "0")}.bin`);
}

async function measure() {
  const start = performance.now();
  let held;
  if (config.what === "large") {
    held = await load(config.bundle);
    if (held.byteLength !== config.bundleBytes) throw new Error(`bundle: ${held.byteLength} bytes`);
  } else {
    held = await Promise.all(smallNames().map(load));
    const short = held.findIndex((b) => b.byteLength !== config.smallBytes);
    if (short >= 0) throw new Error(`small file ${short}: ${held[short].byteLength} bytes`);
  }
  const ms = performance.now() - start;
  // Held a moment longer, so the memory meter sees the peak with it.
  await new Promise((r) => setTimeout(r, 300));
  const bytes = config.what === "large" ? held.byteLength : held.length * config.smallBytes;
  return { ms, bytes };
}

async function main() {
  try {
    // Start-up work out of the way first.
    await new Promise((r) => setTimeout(r, 300));
    const { ms, bytes } = await measure();
    print(`BENCH ${route} ${config.what} bytes ${bytes} ms ${ms.toFixed(1)}`);
  } catch (e) {
    print(`BENCH error ${route} ${config.what}: ${e && e.message ? e.message : e}`);
  }
  quit();
}

if (document.readyState === "complete") main();
else window.addEventListener("load", main);
