// What threaded WebAssembly builds need from the origin: isolation and shared
// memory in the page and its workers, and blocking waits between threads.
const { test, eq, ok, waitFor, run } = CabinetTest;

const startWorker = () => new Worker("worker.js");
const nextMessage = (worker, accept = () => true) =>
  new Promise((resolve, reject) => {
    const onMessage = ({ data }) => {
      if (!accept(data)) return;
      worker.removeEventListener("message", onMessage);
      resolve(data);
    };
    worker.addEventListener("message", onMessage);
    worker.addEventListener("error", (e) => reject(new Error(`worker error: ${e.message}`)), { once: true });
  });

test("the page is cross-origin isolated and has SharedArrayBuffer", async () => {
  eq(self.crossOriginIsolated, true, "crossOriginIsolated");
  eq(typeof SharedArrayBuffer, "function", "SharedArrayBuffer");
  eq(typeof Atomics.wait, "function", "Atomics.wait");
  const memory = new WebAssembly.Memory({ initial: 1, maximum: 4, shared: true });
  ok(memory.buffer instanceof SharedArrayBuffer, "a shared memory's buffer is a SharedArrayBuffer");
  memory.grow(1);
  eq(memory.buffer.byteLength, 2 * 65536, "a shared memory grows");
});

test("a dedicated worker is cross-origin isolated and has SharedArrayBuffer", async () => {
  const worker = startWorker();
  const answer = nextMessage(worker);
  worker.postMessage({ kind: "probe" });
  eq(await answer, { crossOriginIsolated: true, sharedArrayBuffer: "function", sharedMemory: true });
  worker.terminate();
});

test("a shared memory posted to a worker: notify wakes its wait, its writes are seen here", async () => {
  const memory = new WebAssembly.Memory({ initial: 1, maximum: 1, shared: true });
  const cells = new Int32Array(memory.buffer);
  const bytes = new Uint8Array(memory.buffer);
  const worker = startWorker();
  const waiting = nextMessage(worker, (d) => d.waiting);
  const done = nextMessage(worker, (d) => d.woke !== undefined);
  worker.postMessage({ kind: "memory", memory });
  await waiting;
  Atomics.store(cells, 2, 21);
  // Notify until the worker is in its wait, so that a notify is what wakes it.
  await waitFor(() => Atomics.notify(cells, 0) > 0, 5000, "the worker to wait");
  // The page's own side of the round trip: an asynchronous wait on cell 1.
  const { async, value } = Atomics.waitAsync(cells, 1, 0, 5000);
  if (async) eq(await value, "ok", "the page's wait");
  eq(Atomics.load(cells, 1), 42, "the worker's answer");
  ok(bytes.subarray(64, 64 + 4096).every((b, i) => b === ((i * 7 + 3) & 255)), "the block the worker wrote");
  eq((await done).woke, "ok", "the worker's wait");
  worker.terminate();
});

// The test a threaded export of a common engine runs before it starts its
// threads: refusing to start when either is missing.
function missingForThreads() {
  const missing = [];
  if (typeof WebAssembly !== "object") missing.push("WebAssembly");
  if (!self.crossOriginIsolated) missing.push("Cross-Origin Isolation");
  if (typeof SharedArrayBuffer === "undefined") missing.push("SharedArrayBuffer");
  if (!document.createElement("canvas").getContext("webgl2")) missing.push("WebGL2");
  return missing;
}

test("a threaded engine export's start-up check finds nothing missing", async () => {
  eq(missingForThreads(), []);
});

run();
