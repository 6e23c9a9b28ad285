// Answers what a thread of a threaded build sees, and works on shared memory.
self.onmessage = ({ data }) => {
  if (data.kind === "probe") {
    self.postMessage({
      crossOriginIsolated: self.crossOriginIsolated,
      sharedArrayBuffer: typeof SharedArrayBuffer,
      sharedMemory: (() => {
        try {
          return new WebAssembly.Memory({ initial: 1, maximum: 1, shared: true }).buffer instanceof SharedArrayBuffer;
        } catch (e) {
          return String(e);
        }
      })(),
    });
    return;
  }
  if (data.kind === "memory") {
    // Cell 0: waited on until the page notifies; cell 1: this worker's answer
    // (twice the page's cell 2); bytes from 64 on: a block written here.
    const cells = new Int32Array(data.memory.buffer);
    const bytes = new Uint8Array(data.memory.buffer);
    self.postMessage({ waiting: true });
    const woke = Atomics.wait(cells, 0, 0, 10000);
    for (let i = 0; i < 4096; ++i) bytes[64 + i] = (i * 7 + 3) & 255;
    Atomics.store(cells, 1, Atomics.load(cells, 2) * 2);
    Atomics.notify(cells, 1);
    self.postMessage({ woke });
  }
};
