// window.Cabinet: one function per entry of each service's method table.
function checkOptions(options) {
  if (options !== undefined && (options === null || typeof options !== "object" || isArray(options)))
    throw new TypeErrorConstructor("options must be an object");
}

function promiseMethod(service, method) {
  const head = callHeadOf(service, method);
  return (options) => new PromiseConstructor((resolve, reject) => {
    checkOptions(options);
    callNative(head, options, (item) => {
      if (item.error) reject(makeBridgeError(item.error));
      else if (item.final) resolve(item.empty ? undefined : item.result);
    });
  });
}

function callbackMethod(service, method) {
  const head = callHeadOf(service, method);
  return (options, callback) => new PromiseConstructor((resolve, reject) => {
    checkOptions(options);
    const report = typeof callback === "function" ? callback : () => {};
    callNative(head, options, (item) => {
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
  api.addListener = (event, listener) => addListener(name, toText(event), listener);
  api.removeAllListeners = () => removeListenersOf(name);
  services[name] = freeze(api);
}

// App-level events ("appUrlOpen") that come before any listener are kept for
// the first one, so a game that registers late still sees its launch URLs.
let heldAppEvents = newList();
function holdAppEvent(event, payload) {
  const held = newRecord();
  held.event = event;
  held.payload = payload;
  heldAppEvents[heldAppEvents.length] = held;
}

const Cabinet = {
  platform: "linux",
  services: freeze(services),
  addListener(event, listener) {
    const name = toText(event);
    const handle = addListener("", name, listener);
    const waiting = newList();
    const others = newList();
    for (let i = 0; i < heldAppEvents.length; i++) {
      const held = heldAppEvents[i];
      if (held.event === name) waiting[waiting.length] = held;
      else others[others.length] = held;
    }
    if (waiting.length) {
      heldAppEvents = others;
      scheduleMicrotask(() => {
        for (let i = 0; i < waiting.length; i++) deliverEvent("", name, waiting[i].payload);
      });
    }
    return handle;
  },
};
defineProperty(window, "Cabinet", { __proto__: null, value: freeze(Cabinet), enumerable: true });
