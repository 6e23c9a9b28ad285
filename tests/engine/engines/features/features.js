// The engine features the shell switches on, each used as a game uses it.
const { test, eq, ok, run } = CabinetTest;
const within = (promise, what, ms = 10000) => Promise.race([promise, new Promise((_, reject) =>
  setTimeout(() => reject(new Error(`${what} did not settle`)), ms))]);

function inWorker(source) {
  const worker = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
  return within(new Promise((resolve, reject) => {
    worker.onmessage = (e) => resolve(e.data);
    worker.onerror = (e) => reject(new Error(e.message));
  }), "the worker").finally(() => worker.terminate());
}

test("WebGL 2 draws in a worker through OffscreenCanvas", async () => {
  const result = await inWorker(`
    const gl = new OffscreenCanvas(4, 4).getContext("webgl2");
    if (!gl) postMessage(null);
    else {
      gl.clearColor(0, 1, 0, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
      const pixel = new Uint8Array(4);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      postMessage(Array.from(pixel));
    }`);
  eq(result, [0, 255, 0, 255], "the pixel read back");
});

test("navigator.storage estimates and persists", async () => {
  const estimate = await within(navigator.storage.estimate(), "estimate");
  ok(typeof estimate.quota === "number" && estimate.quota > 0, "quota");
  ok(typeof estimate.usage === "number", "usage");
  eq(typeof (await within(navigator.storage.persist(), "persist")), "boolean", "persist()");
});

test("the origin's private file system keeps a file", async () => {
  const root = await within(navigator.storage.getDirectory(), "getDirectory");
  const handle = await root.getFileHandle("save.json", { create: true });
  const writable = await handle.createWritable();
  await writable.write(JSON.stringify({ level: 3 }));
  await writable.close();
  eq(JSON.parse(await (await handle.getFile()).text()), { level: 3 }, "read back");
  const names = [];
  for await (const name of root.keys()) names.push(name);
  ok(names.includes("save.json"), "listed");
  await root.removeEntry("save.json");
});

// Known limit, kept in sight: the engine offers the handles but refuses them.
test("synchronous access handles are refused by the engine", async () => {
  const result = await inWorker(`
    (async () => {
      const root = await navigator.storage.getDirectory();
      const file = await root.getFileHandle("sync.bin", { create: true });
      try { (await file.createSyncAccessHandle()).close(); postMessage("opened"); }
      catch (e) { postMessage(e.name); }
    })();`);
  eq(result, "NotSupportedError", "createSyncAccessHandle()");
});

test("gamepads offer rumble and the screen its orientation", async () => {
  ok("vibrationActuator" in Gamepad.prototype, "Gamepad.vibrationActuator");
  ok(typeof screen.orientation.type === "string" && typeof screen.orientation.angle === "number",
     "screen.orientation");
});

test("WebGPU, a preview that does not run here, stays off", async () => {
  eq(typeof navigator.gpu, "undefined", "navigator.gpu");
});

run();
