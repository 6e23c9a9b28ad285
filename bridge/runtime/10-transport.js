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

// Strings this long go to the shell beside the call's JSON text (through the
// extension, in a memfd) instead of being escaped into it and parsed out.
const kLongString = 16 * 1024;

// Only what JSON.stringify writes member by member is searched: arrays and
// plain objects without toJSON. Anything else stays in the JSON text.
function isPlainContainer(value) {
  if (value === null || typeof value !== "object" || typeof value.toJSON === "function") return false;
  if (Array.isArray(value)) return true;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

// Whether `value` may hold a long string, looked for without allocating: most
// calls hold none and pay only this. A cycle or a huge value spends the
// budget and keeps the JSON route, which then behaves as it always did.
let searchBudget = 0;
function holdsLongString(value, depth) {
  if (typeof value === "string") return value.length >= kLongString;
  if (--searchBudget < 0 || depth > 64 || !isPlainContainer(value)) return false;
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i++) if (holdsLongString(value[i], depth + 1)) return true;
    return false;
  }
  for (const key in value) {
    if (Object.hasOwn(value, key) && holdsLongString(value[key], depth + 1)) return true;
  }
  return false;
}

// `value` itself when it holds no long string; otherwise a copy in which each
// long string is null, its path and text added to `found`. The page's own
// objects are never changed.
function takeLongStrings(value, path, found, seen) {
  if (typeof value === "string") {
    // A lone surrogate has no UTF-8 form: such text keeps the JSON route.
    if (value.length < kLongString || !value.isWellFormed()) return value;
    found.paths.push(path.slice());
    found.strings.push(value);
    return null;
  }
  if (!isPlainContainer(value) || seen.has(value)) return value;
  seen.add(value);
  let copy = null;
  const keys = Array.isArray(value) ? null : Object.keys(value);
  const count = keys ? keys.length : value.length;
  for (let i = 0; i < count; i++) {
    const key = keys ? keys[i] : i;
    const item = value[key];
    path.push(key);
    const out = takeLongStrings(item, path, found, seen);
    path.pop();
    if (!Object.is(out, item)) {
      if (!copy) copy = keys ? { ...value } : value.slice();
      copy[key] = out;
    }
  }
  seen.delete(value);
  return copy || value;
}

function failCall(id, failure) {
  const call = pendingCalls.get(id);
  if (!call) return;
  pendingCalls.delete(id);
  call.onAnswer({ type: "answer", id, final: true,
    error: { message: String(failure && failure.message ? failure.message : failure) } });
}

function callNative(service, method, options, onAnswer) {
  const id = nextCallId++;
  pendingCalls.set(id, { onAnswer });
  const given = options === undefined ? {} : options;
  let text;
  try {
    searchBudget = 100000;
    if (upload && holdsLongString(given, 0)) {
      const found = { paths: [], strings: [] };
      const sent = takeLongStrings(given, [], found, new Set());
      if (found.strings.length > 0) {
        text = jsonStringify({
          secret, realm, type: "call", id, service, method, options: sent, strings: found.paths,
        });
        if (upload(text, found.strings, (failure) => failCall(id, failure))) return;
      }
    }
    text = jsonStringify({ secret, realm, type: "call", id, service, method, options: given });
  } catch (e) {
    pendingCalls.delete(id);
    throw e;
  }
  postToHost(text).then(
    (reply) => { if (typeof reply === "string" && reply !== "") acceptItem(jsonParse(reply)); },
    (failure) => failCall(id, failure));
}
