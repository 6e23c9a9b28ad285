// The permission policy as a page meets it. app/click-on.sh clicks the
// window each time the page prints "PERMISSIONS CLICK", for the requests that
// need a user gesture (pointer lock, fullscreen).
const { test, eq, ok, run, waitFor, rejects } = CabinetTest;
const within = (promise, what, ms = 15000) => Promise.race([promise, new Promise((_, reject) =>
  setTimeout(() => reject(new Error(`${what} did not settle`)), ms))]);

// What navigator.permissions.query answers. The engine shows a refused
// permission as "prompt", never "denied" (so a page cannot tell a refusal
// from a question not asked yet); the requests themselves are refused below.
const queries = [
  ["screen-wake-lock", "granted"],
  ["camera", "prompt"],
  ["microphone", "prompt"],
  ["geolocation", "prompt"],
  ["notifications", "prompt"],
  ["push", "prompt"],
];

test("permission queries answer the policy", async () => {
  for (const [name, state] of queries) {
    const descriptor = name === "push" ? { name, userVisibleOnly: true } : { name };
    const status = await within(navigator.permissions.query(descriptor), name);
    eq(status.state, state, name);
  }
});

test("a screen wake lock is granted", async () => {
  const lock = await within(navigator.wakeLock.request("screen"), "wakeLock.request");
  eq(lock.type, "screen", "type");
  eq(lock.released, false, "released");
  await lock.release();
});

test("camera and microphone are refused", async () => {
  for (const constraints of [{ audio: true }, { video: true }, { audio: true, video: true }])
    await rejects(within(navigator.mediaDevices.getUserMedia(constraints), "getUserMedia"), {},
                  JSON.stringify(constraints));
});

test("the location is refused", async () => {
  const error = await within(new Promise((resolve, reject) =>
    navigator.geolocation.getCurrentPosition(resolve, reject)), "getCurrentPosition").then(
    () => null, (e) => e);
  ok(error, "a position was given");
  eq(error.code, 1, "PERMISSION_DENIED");
});

test("notifications are refused", async () => {
  eq(await within(Notification.requestPermission(), "requestPermission"), "denied", "answer");
});

test("the clipboard cannot be read", async () => {
  await rejects(within(navigator.clipboard.readText(), "readText"), { name: "NotAllowedError" });
});

test("device details are not shown", async () => {
  const devices = await within(navigator.mediaDevices.enumerateDevices(), "enumerateDevices");
  for (const device of devices) eq(device.label, "", `label of ${device.kind}`);
});

test("storage access and persistent-storage requests settle", async () => {
  await within(document.requestStorageAccess(), "requestStorageAccess");
  const persisted = await within(navigator.storage.persist(), "persist");
  // Known limit: the engine decides this itself and asks the shell nothing.
  eq(persisted, false, "persist()");
  eq(await navigator.storage.persisted(), persisted, "persisted()");
});

test("gamepads can be read", async () => {
  ok(Array.isArray(Array.from(navigator.getGamepads())), "getGamepads()");
});

test("pointer lock is granted on a click", async () => {
  const target = document.getElementById("target");
  const locked = new Promise((resolve) => document.addEventListener("pointerlockchange", resolve, { once: true }));
  const failed = new Promise((resolve) => document.addEventListener("pointerlockerror", resolve, { once: true }));
  target.addEventListener("click", () => { target.requestPointerLock(); }, { once: true });
  console.log("PERMISSIONS CLICK");
  const outcome = await within(Promise.race([locked.then(() => "locked"), failed.then(() => "error")]),
                               "the pointer lock");
  eq(outcome, "locked", "outcome");
  eq(document.pointerLockElement, target, "pointerLockElement");
  document.exitPointerLock();
});

test("fullscreen is granted on a click", async () => {
  const target = document.getElementById("target");
  let request = null;
  target.addEventListener("click", () => { request = document.documentElement.requestFullscreen(); }, { once: true });
  await CabinetTest.sleep(300);
  console.log("PERMISSIONS CLICK");
  await waitFor(() => request !== null, 10000, "the click");
  await within(request, "requestFullscreen");
  eq(document.fullscreenElement, document.documentElement, "fullscreenElement");
  await within(document.exitFullscreen(), "exitFullscreen");
  // Once, under load, the shell crashed as the window closed straight after
  // leaving fullscreen: let the window settle first.
  await waitFor(() => document.fullscreenElement === null, 15000, "fullscreen left");
  await CabinetTest.sleep(500);
});

run();
