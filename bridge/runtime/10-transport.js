// Calls go out through the script message handler; answers and events come
// back either as its reply or from the extension, each with the realm's next
// sequence number, and are handled strictly in that order.
//
// At most kCallWindow calls wait for their first answer at once; later calls
// wait here, in order, and go out as answers come back, so the shell holds a
// bounded number of calls however many the page starts. A kept-alive call
// leaves the count with its first answer: a stream that stays open never
// holds the window shut.
const kCallWindow = 256;
const pendingCalls = newRecord(); // id -> { onAnswer(item), waiting }
const heldItems = newRecord(); // seq -> item that came early
const heldCalls = newRecord(); // position -> call not yet sent
let heldFirst = 0;
let heldEnd = 0;
let callsAwaitingAnswer = 0;
let nextCallId = 1;
let nextSeq = 1;
const eventListeners = newRecord(); // service name -> event name -> list of entries

function makeBridgeError(error) {
  const options = error.cause !== undefined ? { __proto__: null, cause: error.cause } : undefined;
  const e = new ErrorConstructor(toText(error.message), options);
  setOwn(e, "code", error.code === undefined || error.code === null ? undefined : error.code);
  setOwn(e, "data", error.data === undefined || error.data === null ? undefined : error.data);
  return e;
}

function answerCame(call) {
  if (!call.waiting) return;
  call.waiting = false;
  callsAwaitingAnswer--;
  sendHeldCalls();
}

function dispatchItem(item) {
  if (item.type === "answer") {
    const id = item.id;
    if (typeof id !== "number" || !hasOwn(pendingCalls, id)) return;
    const call = pendingCalls[id];
    if (item.final) delete pendingCalls[id];
    if (item.error !== null && typeof item.error === "object") setPrototypeOf(item.error, null);
    answerCame(call);
    call.onAnswer(item);
  } else if (item.type === "event") {
    deliverEvent(item.service, item.event, item.payload);
  }
}

function deliverEvent(service, event, payload) {
  const byEvent = hasOwn(eventListeners, service) ? eventListeners[service] : undefined;
  const listeners = byEvent && hasOwn(byEvent, event) ? byEvent[event] : undefined;
  if (!listeners || listeners.length === 0) {
    if (service === "" && typeof holdAppEvent === "function") holdAppEvent(event, payload);
    return;
  }
  // Listeners added or removed meanwhile take effect from the next event.
  const count = listeners.length;
  for (let i = 0; i < count; i++) {
    try {
      listeners[i].listener(payload);
    } catch (e) {
      reportError(e);
    }
  }
}

// An item the shell sent, as JSON text: only its own members are read.
function acceptItemText(text) {
  const item = jsonParse(text);
  if (item === null || typeof item !== "object") return;
  setPrototypeOf(item, null);
  acceptItem(item);
}

function acceptItem(item) {
  if (typeof item.seq !== "number") return;
  if (item.seq !== nextSeq) {
    heldItems[item.seq] = item;
    return;
  }
  dispatchItem(item);
  nextSeq++;
  while (hasOwn(heldItems, nextSeq)) {
    const next = heldItems[nextSeq];
    delete heldItems[nextSeq];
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
  if (typeof listener !== "function") throw new TypeErrorConstructor("listener must be a function");
  if (!hasOwn(eventListeners, service)) eventListeners[service] = newRecord();
  const byEvent = eventListeners[service];
  if (!hasOwn(byEvent, event)) byEvent[event] = newList();
  // Each registration is its own handle, even for the same function twice.
  const entry = newRecord();
  entry.listener = (payload) => listener(payload);
  const listeners = byEvent[event];
  listeners[listeners.length] = entry;
  return freeze({
    remove() {
      // A new list: a delivery going through the old one is not disturbed.
      if (!hasOwn(eventListeners, service) || !hasOwn(eventListeners[service], event)) return;
      const old = eventListeners[service][event];
      const kept = newList();
      for (let i = 0; i < old.length; i++) if (old[i] !== entry) kept[kept.length] = old[i];
      eventListeners[service][event] = kept;
    },
  });
}

function removeListenersOf(service) {
  delete eventListeners[service];
}

// Strings this long go to the shell beside the call's JSON text (through the
// extension, in a memfd) instead of being escaped into it and parsed out.
const kLongString = 16 * 1024;

// Only what JSON.stringify writes member by member is searched: arrays and
// plain objects without toJSON. Anything else stays in the JSON text.
function isPlainContainer(value) {
  if (value === null || typeof value !== "object" || typeof value.toJSON === "function") return false;
  if (isArray(value)) return true;
  const proto = getPrototypeOf(value);
  return proto === ObjectPrototype || proto === null;
}

// Whether `value` may hold a long string, looked for without allocating: most
// calls hold none and pay only this. A cycle or a huge value spends the
// budget and keeps the JSON route, which then behaves as it always did.
let searchBudget = 0;
function holdsLongString(value, depth) {
  if (typeof value === "string") return value.length >= kLongString;
  if (--searchBudget < 0 || depth > 64 || !isPlainContainer(value)) return false;
  if (isArray(value)) {
    for (let i = 0; i < value.length; i++) if (holdsLongString(value[i], depth + 1)) return true;
    return false;
  }
  for (const key in value) {
    if (hasOwn(value, key) && holdsLongString(value[key], depth + 1)) return true;
  }
  return false;
}

// `value` itself when it holds no long string; otherwise a copy (without a
// prototype) in which each long string is null, its path (JSON text) and its
// text added to `found`. The page's own objects are never changed.
function takeLongStrings(value, pathText, found, ancestors) {
  if (typeof value === "string") {
    // A lone surrogate has no UTF-8 form: such text keeps the JSON route.
    if (value.length < kLongString || !apply(stringIsWellFormed, value, [])) return value;
    found.paths += `${found.strings.length === 0 ? "" : ","}[${pathText}]`;
    found.strings[found.strings.length] = value;
    return null;
  }
  if (!isPlainContainer(value) || ancestors.length > 64) return value;
  for (let i = 0; i < ancestors.length; i++) if (ancestors[i] === value) return value;
  ancestors[ancestors.length] = value;
  let copy = null;
  const keys = isArray(value) ? null : objectKeys(value);
  const count = keys ? keys.length : value.length;
  for (let i = 0; i < count; i++) {
    const key = keys ? keys[i] : i;
    const item = value[key];
    const step = keys ? jsonStringify(key) : `${i}`;
    const out = takeLongStrings(item, pathText === "" ? step : `${pathText},${step}`, found, ancestors);
    if (!sameValue(out, item)) {
      if (!copy) {
        if (keys) {
          copy = { __proto__: null, ...value };
        } else {
          copy = newList();
          for (let k = 0; k < count; k++) copy[k] = value[k];
        }
      }
      copy[key] = out;
    }
  }
  ancestors.length--;
  return copy || value;
}

function failCall(id, failure) {
  if (!hasOwn(pendingCalls, id)) return;
  const call = pendingCalls[id];
  delete pendingCalls[id];
  answerCame(call);
  const error = newRecord();
  error.message = toText(failure && failure.message ? failure.message : failure);
  const item = newRecord();
  item.type = "answer";
  item.id = id;
  item.final = true;
  item.error = error;
  call.onAnswer(item);
}

// JSON text of the page's options; null when they have no JSON form.
function optionsText(options) {
  const text = jsonStringify(options);
  return typeof text === "string" ? text : "null";
}

function send(held) {
  callsAwaitingAnswer++;
  const id = held.id;
  if (held.strings !== null) {
    if (upload(held.text, held.strings, (failure) => failCall(id, failure))) return;
    // The extension sent nothing: the strings go inside the text after all.
    held.text = `${held.head}${optionsText(held.options)}}`;
  }
  let posted;
  try {
    posted = postToHost(held.text);
  } catch (e) {
    failCall(id, e);
    return;
  }
  whenSettled(posted,
    (reply) => {
      if (typeof reply !== "string" || reply === "") return;
      try {
        acceptItemText(reply);
      } catch (e) {
        reportError(e);
      }
    },
    (failure) => failCall(id, failure));
}

function sendHeldCalls() {
  while (heldFirst < heldEnd && callsAwaitingAnswer < kCallWindow) {
    const held = heldCalls[heldFirst];
    delete heldCalls[heldFirst];
    heldFirst++;
    send(held);
  }
  if (heldFirst === heldEnd) heldFirst = heldEnd = 0;
}

// `callHead`: the message's text up to the call's id, made once per method.
// The message is built at once, so the options are taken as they are now
// even when the call then waits for the window.
function callNative(callHead, options, onAnswer) {
  const id = nextCallId++;
  const given = options === undefined ? newRecord() : options;
  const head = `${callHead}${id},"options":`;
  const held = newRecord();
  held.id = id;
  held.head = head;
  held.strings = null;
  held.options = null;
  searchBudget = 100000;
  if (upload && holdsLongString(given, 0)) {
    const found = newRecord();
    found.paths = "";
    found.strings = newList();
    const sent = takeLongStrings(given, "", found, newList());
    if (found.strings.length > 0) {
      held.text = `${head}${optionsText(sent)},"strings":[${found.paths}]}`;
      held.strings = found.strings;
      held.options = given;
    }
  }
  if (held.strings === null) held.text = `${head}${optionsText(given)}}`;

  const call = newRecord();
  call.onAnswer = onAnswer;
  call.waiting = true;
  pendingCalls[id] = call;
  if (heldFirst === heldEnd && callsAwaitingAnswer < kCallWindow) {
    send(held);
  } else {
    heldCalls[heldEnd++] = held;
  }
}

// The text of a call of `method` of `service` up to its id.
function callHeadOf(service, method) {
  return `${messageHead},"type":"call","service":${jsonStringify(service)},` +
    `"method":${jsonStringify(method)},"id":`;
}
