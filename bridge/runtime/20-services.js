// window.Cabinet: one function per entry of each service's method table.
function checkOptions(options) {
  if (options !== undefined && (options === null || typeof options !== "object" || Array.isArray(options)))
    throw new TypeError("options must be an object");
}

function promiseMethod(service, method) {
  return (options) => new Promise((resolve, reject) => {
    checkOptions(options);
    callNative(service, method, options, (item) => {
      if (item.error) reject(makeBridgeError(item.error));
      else if (item.final) resolve(item.empty ? undefined : item.result);
    });
  });
}

function callbackMethod(service, method) {
  return (options, callback) => new Promise((resolve, reject) => {
    checkOptions(options);
    const report = typeof callback === "function" ? callback : () => {};
    callNative(service, method, options, (item) => {
      if (item.error) {
        const error = makeBridgeError(item.error);
        try { report(null, error); } catch (e) { reportError(e); }
        reject(error);
        return;
      }
      try { report(item.empty ? undefined : item.result, null); } catch (e) { reportError(e); }
      if (item.final) resolve(undefined);
    });
  });
}

const services = {};
for (const description of init.services || []) {
  const name = description.name;
  const api = {};
  for (const method of description.methods) {
    api[method.name] = method.returnType === "callback"
      ? callbackMethod(name, method.name) : promiseMethod(name, method.name);
  }
  api.addListener = (event, listener) => addListener(name, String(event), listener);
  api.removeAllListeners = () => { eventListeners.delete(name); };
  services[name] = Object.freeze(api);
}

// App-level events ("appUrlOpen") that come before any listener are kept for
// the first one, so a game that registers late still sees its launch URLs.
const heldAppEvents = [];
function holdAppEvent(event, payload) { heldAppEvents.push({ event, payload }); }

const Cabinet = {
  platform: "linux",
  services: Object.freeze(services),
  addListener(event, listener) {
    const handle = addListener("", String(event), listener);
    const waiting = heldAppEvents.filter((e) => e.event === String(event));
    if (waiting.length) {
      heldAppEvents.splice(0, heldAppEvents.length,
        ...heldAppEvents.filter((e) => e.event !== String(event)));
      queueMicrotask(() => { for (const e of waiting) deliverEvent("", e.event, e.payload); });
    }
    return handle;
  },
};
Object.defineProperty(window, "Cabinet", { value: Object.freeze(Cabinet), enumerable: true });
