// Memory and frames while the page reads big files, for bench/route-memory/run.
// bench-config.js sets window.BENCH = { what, http }: with `http` every fetch
// asks with cache: "no-store", which the route leaves to the HTTP origin.
//   streams: 200 fetches of a 64 MiB file at once, each read with a reader
//            and dropped
//   whole:   20 fetches of a 512 MiB file at once, read the same way
//   gz:      a 2 MB .gz that decodes to 2 GiB, read with a reader
//   frames:  the longest gap between frames while 256 MiB loads by arrayBuffer()
//   wasm:    a 32 MiB module by instantiateStreaming(fetch()) (MS), then by
//            instantiate() of fetch().arrayBuffer() (in the GAP_MS column)
// Prints "BENCH what bytes N ms MS gap GAP_MS".
const config = window.BENCH;
const options = config.http ? { cache: "no-store" } : undefined;

async function drain(url) {
  const response = await fetch(url, options);
  if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
  const reader = response.body.getReader();
  let bytes = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return bytes;
    bytes += value.byteLength;
  }
}

async function many(url, count) {
  const counts = await Promise.all(Array.from({ length: count }, () => drain(url)));
  return counts.reduce((a, b) => a + b, 0);
}

async function frames() {
  let last = performance.now();
  let gap = 0;
  let going = true;
  const tick = (now) => {
    gap = Math.max(gap, now - last);
    last = now;
    if (going) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  await new Promise((r) => setTimeout(r, 200));
  gap = 0;
  const buffer = await (await fetch("frames.bin", options)).arrayBuffer();
  await new Promise((r) => setTimeout(r, 100));
  going = false;
  return { bytes: buffer.byteLength, gap };
}

async function wasm() {
  // One compile first, untimed: the engine's compiler threads start then.
  await WebAssembly.instantiate(await (await fetch("big.wasm", options)).arrayBuffer());
  const streamingStart = performance.now();
  await WebAssembly.instantiateStreaming(fetch("big.wasm", options));
  const streaming = performance.now() - streamingStart;
  const bufferStart = performance.now();
  const buffer = await (await fetch("big.wasm", options)).arrayBuffer();
  await WebAssembly.instantiate(buffer);
  return { bytes: buffer.byteLength, streaming, whole: performance.now() - bufferStart };
}

async function main() {
  try {
    await new Promise((r) => setTimeout(r, 300));
    const start = performance.now();
    let bytes = 0;
    let gap = 0;
    if (config.what === "streams") bytes = await many("streams.bin", 200);
    else if (config.what === "whole") bytes = await many("whole.bin", 20);
    else if (config.what === "gz") bytes = await drain("huge.data.gz");
    else if (config.what === "wasm") {
      const timed = await wasm();
      bytes = timed.bytes;
      gap = timed.whole;
      console.log(`BENCH wasm bytes ${bytes} ms ${timed.streaming.toFixed(0)} gap ${gap.toFixed(1)}`);
      window.close();
      return;
    } else ({ bytes, gap } = await frames());
    const ms = performance.now() - start;
    console.log(`BENCH ${config.what} bytes ${bytes} ms ${ms.toFixed(0)} gap ${gap.toFixed(1)}`);
  } catch (e) {
    console.log(`BENCH error ${config.what}: ${e && e.message ? e.message : e}`);
  }
  window.close();
}

if (document.readyState === "complete") main();
else window.addEventListener("load", main);
