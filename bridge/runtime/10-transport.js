// Calls go out through the script message handler; answers and events come
// back either as its reply or from the extension, each with the realm's next
// sequence number, and are handled strictly in that order.
const pendingCalls = new Map(); // id -> { onAnswer(item) }
const heldItems = new Map(); // seq -> item that came early
let nextCallId = 1;
let nextSeq = 1;
const eventListeners = new Map(); // service name -> Map(event name -> Set(fn))

function makeBridgeError(error) {
  const options = error.cause !== undefined ? { cause: error.cause } : undefined;
  const e = new Error(String(error.message), options);
  e.code = error.code === undefined || error.code === null ? undefined : error.code;
  e.data = error.data === undefined || error.data === null ? undefined : error.data;
  return e;
}

function dispatchItem(item) {
  if (item.type === "answer") {
    const call = pendingCalls.get(item.id);
    if (!call) return;
    if (item.final) pendingCalls.delete(item.id);
    call.onAnswer(item);
  } else if (item.type === "event") {
    deliverEvent(item.service, item.event, item.payload);
  }
}

function deliverEvent(service, event, payload) {
  const byEvent = eventListeners.get(service);
  const listeners = byEvent && byEvent.get(event);
  if (!listeners || listeners.size === 0) {
    if (service === "" && typeof holdAppEvent === "function") holdAppEvent(event, payload);
    return;
  }
  for (const listener of [...listeners]) {
    try {
      listener(payload);
    } catch (e) {
      reportError(e);
    }
  }
}

function acceptItem(item) {
  if (typeof item.seq !== "number") return;
  if (item.seq !== nextSeq) {
    heldItems.set(item.seq, item);
    return;
  }
  dispatchItem(item);
  nextSeq++;
  while (heldItems.has(nextSeq)) {
    const next = heldItems.get(nextSeq);
    heldItems.delete(nextSeq);
    dispatchItem(next);
    nextSeq++;
  }
}

function restoreStrings(item, bodies) {
  const paths = item.strings;
  if (!paths) return;
  delete item.strings;
  for (let i = 0; i < paths.length; i++) {
    const path = paths[i];
    let target = item;
    for (let k = 0; k < path.length - 1; k++) target = target[path[k]];
    target[path[path.length - 1]] = bodies[i];
  }
}

function addListener(service, event, listener) {
  if (typeof listener !== "function") throw new TypeError("listener must be a function");
  let byEvent = eventListeners.get(service);
  if (!byEvent) eventListeners.set(service, (byEvent = new Map()));
  let listeners = byEvent.get(event);
  if (!listeners) byEvent.set(event, (listeners = new Set()));
  // Each registration is its own handle, even for the same function twice.
  const entry = (payload) => listener(payload);
  listeners.add(entry);
  return Object.freeze({ remove() { listeners.delete(entry); } });
}

function callNative(service, method, options, onAnswer) {
  const id = nextCallId++;
  pendingCalls.set(id, { onAnswer });
  let text;
  try {
    text = jsonStringify({
      secret, realm, type: "call", id, service, method,
      options: options === undefined ? {} : options,
    });
  } catch (e) {
    pendingCalls.delete(id);
    throw e;
  }
  postToHost(text).then(
    (reply) => { if (typeof reply === "string" && reply !== "") acceptItem(jsonParse(reply)); },
    (failure) => {
      const call = pendingCalls.get(id);
      if (!call) return;
      pendingCalls.delete(id);
      call.onAnswer({ type: "answer", id, final: true,
        error: { message: String(failure && failure.message ? failure.message : failure) } });
    });
}
