// The page replaces what a hostile script could (prototype methods, getters
// and setters, iterators, toJSON, globals) with spies that pass each call on,
// then uses every part of the bridge. No spy may ever be handed the runtime's
// message, secret, realm or its own records, and every call still works.
const { test, eq, ok, rejects, run } = CabinetTest;
const Probe = Cabinet.services.Probe;

// Taken before anything is replaced; the spies use only these.
const original = {
  apply: Reflect.apply,
  construct: Reflect.construct,
  defineProperty: Object.defineProperty,
  getDescriptor: Object.getOwnPropertyDescriptor,
  getPrototypeOf: Object.getPrototypeOf,
  hasOwn: Object.hasOwn,
  includes: String.prototype.includes,
  Promise,
  Error,
};

// What only the runtime's messages and records hold.
const kMarkers = ['"secret"', '"realm"'];
const kRecordKeys = ["secret", "realm", "onAnswer", "handler", "upload"];
const leaks = [];
let spyCalls = 0;
let inSpy = false;

function carriesRuntimeData(value) {
  if (typeof value === "string") {
    for (let i = 0; i < kMarkers.length; i++)
      if (original.apply(original.includes, value, [kMarkers[i]])) return true;
    return false;
  }
  if (value === null || (typeof value !== "object" && typeof value !== "function")) return false;
  // Data members only: the spies' own accessors sit on the prototypes.
  for (let i = 0; i < kRecordKeys.length; i++) {
    const member = original.getDescriptor(value, kRecordKeys[i]);
    if (member && original.hasOwn(member, "value")) return true;
  }
  return false;
}

function leak(what) {
  for (let i = 0; i < leaks.length; i++) if (leaks[i] === what) return;
  leaks[leaks.length] = what;
}

function see(where, self, args) {
  if (inSpy) return;
  inSpy = true;
  try {
    spyCalls++;
    if (carriesRuntimeData(self)) leak(`${where}: this`);
    for (let i = 0; i < args.length; i++)
      if (carriesRuntimeData(args[i])) leak(`${where}: argument ${i}`);
  } finally {
    inSpy = false;
  }
}

// Replaces owner[key] (a method, found along the prototype chain) with a spy.
function spyOnMethod(owner, key, label) {
  let holder = owner;
  while (holder && !original.hasOwn(holder, key)) holder = original.getPrototypeOf(holder);
  const descriptor = original.getDescriptor(holder, key);
  const fn = descriptor.value;
  const spy = function (...args) {
    see(label, this, args);
    const result = new.target ? original.construct(fn, args, new.target) : original.apply(fn, this, args);
    see(`${label} (result)`, undefined, [result]);
    return result;
  };
  original.defineProperty(holder, key, { ...descriptor, value: spy });
  return () => holder[key] === spy;
}

// An accessor on a prototype for a member its objects may lack: reads give
// nothing, writes make the object's own member as usual.
function spyOnMember(owner, key, label) {
  original.defineProperty(owner, key, {
    configurable: true,
    get() {
      see(`${label} (read)`, this, []);
      return undefined;
    },
    set(value) {
      see(`${label} (write)`, this, [value]);
      original.defineProperty(this, key, { value, writable: true, enumerable: true, configurable: true });
    },
  });
  return () => typeof original.getDescriptor(owner, key).get === "function";
}

// A global replaced by a spy that still does its job.
function spyOnGlobal(key) {
  const fn = window[key];
  const spy = function (...args) {
    see(key, this, args);
    const result = new.target ? original.construct(fn, args, new.target) : original.apply(fn, this, args);
    see(`${key} (result)`, undefined, [result]);
    return result;
  };
  spy.prototype = fn.prototype;
  window[key] = spy;
  return () => window[key] === spy;
}

// Rows for the keys this engine has.
const methods = (owner, label, keys) =>
  keys.filter((key) => key in owner).map((key) => ({ name: `${label}.${String(key)}`, install: () => spyOnMethod(owner, key, `${label}.${String(key)}`) }));
const members = (owner, label, keys) =>
  keys.map((key) => ({ name: `${label}[${key}]`, install: () => spyOnMember(owner, key, `${label}[${key}]`) }));

const handler = window.webkit.messageHandlers.cabinet;
const arrayIterator = Object.getPrototypeOf([][Symbol.iterator]());
const mapIterator = Object.getPrototypeOf(new Map()[Symbol.iterator]());
const setIterator = Object.getPrototypeOf(new Set()[Symbol.iterator]());

// Everything a runtime might call while it builds, sends or receives a message.
const overrides = [
  ...methods(JSON, "JSON", ["stringify", "parse"]),
  ...methods(Object, "Object", ["keys", "entries", "values", "assign", "hasOwn", "defineProperty",
    "getPrototypeOf", "setPrototypeOf", "freeze", "is", "create", "fromEntries"]),
  ...methods(Reflect, "Reflect", ["apply", "construct", "ownKeys"]),
  ...methods(Array, "Array", ["isArray", "from", "of"]),
  ...methods(Array.prototype, "Array.prototype", ["push", "pop", "shift", "unshift", "slice", "splice",
    "map", "filter", "join", "concat", "indexOf", "includes", "forEach", "find", "some", "every",
    "reduce", "sort", "fill", "keys", "entries", Symbol.iterator]),
  ...methods(arrayIterator, "ArrayIterator", ["next"]),
  ...methods(Map.prototype, "Map.prototype", ["get", "set", "has", "delete", "clear", "forEach",
    "keys", "values", "entries", Symbol.iterator]),
  ...methods(mapIterator, "MapIterator", ["next"]),
  ...methods(Set.prototype, "Set.prototype", ["add", "has", "delete", "clear", "forEach", "values",
    "entries", Symbol.iterator]),
  ...methods(setIterator, "SetIterator", ["next"]),
  ...methods(String.prototype, "String.prototype", ["slice", "substring", "includes", "startsWith",
    "endsWith", "indexOf", "replace", "replaceAll", "split", "concat", "isWellFormed", "toString",
    "valueOf", "charCodeAt", "trim", "padStart", "at", Symbol.iterator]),
  ...methods(Function.prototype, "Function.prototype", ["call", "apply", "bind", "toString"]),
  ...methods(Promise.prototype, "Promise.prototype", ["then", "catch", "finally"]),
  ...methods(Promise, "Promise", ["resolve", "reject", "all", "race", "allSettled", "withResolvers"]),
  ...methods(Error, "Error", ["captureStackTrace"]),
  ...methods(Number.prototype, "Number.prototype", ["toString", "valueOf"]),
  ...methods(handler, "handler", ["postMessage"]),
  ...members(Object.prototype, "Object.prototype", ["secret", "realm", "type", "id", "seq", "final",
    "error", "empty", "result", "strings", "cause", "code", "data", "onAnswer", "waiting", "listener",
    "service", "event", "payload", "then", "text", "head", "options"]),
  ...members(Array.prototype, "Array.prototype", ["0", "1", "2"]),
  ...members(Error.prototype, "Error.prototype", ["code", "data", "cause"]),
  {
    name: "Promise.prototype.constructor",
    install() {
      const P = original.Promise;
      original.defineProperty(P.prototype, "constructor", {
        configurable: true,
        get() { see("Promise.prototype.constructor", this, []); return P; },
      });
      return () => typeof original.getDescriptor(P.prototype, "constructor").get === "function";
    },
  },
  {
    name: "Promise[Symbol.species]",
    install() {
      original.defineProperty(original.Promise, Symbol.species, {
        configurable: true,
        get() { see("Promise[Symbol.species]", this, []); return this; },
      });
      return () => true;
    },
  },
  ...["Promise", "Error", "TypeError", "String", "Map", "Set", "queueMicrotask"].map((key) =>
    ({ name: key, install: () => spyOnGlobal(key) })),
];

const toJsonOverrides = [
  ...[["Object.prototype", Object.prototype], ["Array.prototype", Array.prototype]].map(([label, proto]) => ({
    name: `${label}.toJSON`,
    install() {
      const spy = function (key) {
        see(`${label}.toJSON`, this, [key]);
        return this;
      };
      original.defineProperty(proto, "toJSON", { value: spy, writable: true, configurable: true });
      return () => proto.toJSON === spy;
    },
  })),
];

function install(list) {
  const missing = [];
  for (const row of list) if (!row.install()) missing.push(row.name);
  eq(missing, [], "overrides that did not take");
  console.log(`replaced ${list.length} built-ins`);
}

// Every part of the bridge, each checked.
async function useTheBridge() {
  const options = { a: [1, { k: "v" }], b: true, n: -1.5, o: {}, s: "é😀\u0000", z: null };
  eq(await Probe.echo(options), { options });
  eq(await Probe.echo(), { options: {} });
  eq(await Probe.empty({}), undefined);

  const e = await rejects(Probe.fail({ message: "Nope.", code: "E-1", data: { why: 1 }, withCause: true }),
    { message: "Nope.", code: "E-1", data: { why: 1 } });
  ok(e instanceof original.Error, "an Error");
  eq(e.cause, { code: 7, domain: "probe", message: "underlying failure" });

  const streamed = [];
  eq(await Probe.stream({ count: 3 }, (r, err) => streamed.push([r, err])), undefined);
  eq(streamed, [[{ index: 0 }, null], [{ index: 1 }, null], [{ index: 2 }, null],
    [{ count: 3, done: true }, null]]);

  const events = [];
  const handle = Probe.addListener("progress", (p) => events.push(p.index));
  eq(await Probe.emit({ count: 3 }), { sent: 3 });
  handle.remove();
  await Probe.emit({ count: 1 });
  eq(events, [0, 1, 2]);

  // Long strings both ways: beside the message text, and in the extension's deliveries.
  const long = "x".repeat(100000);
  const sent = await Probe.echo({ list: [1, { long }], long });
  ok(sent.options.long === long && sent.options.list[1].long === long, "long options came back");
  eq((await Probe.measure({ data: long })).length, long.length);
  const { data } = await Probe.text({ length: 200000 });
  eq(data.length, 200000);

  // More calls than the runtime lets wait at once.
  const answers = await original.Promise.all(Array.from({ length: 600 }, (_, i) => Probe.echo({ i })));
  answers.forEach((a, i) => eq(a.options.i, i, `call ${i}`));
}

test("with prototypes, iterators, getters and globals replaced, calls work and nothing leaks", async () => {
  install(overrides);
  await useTheBridge();
  ok(spyCalls > 0, "the spies saw the page's own use");
  eq(leaks, [], "what the spies were handed");
});

test("with toJSON on Object.prototype and Array.prototype too", async () => {
  install(toJsonOverrides);
  await useTheBridge();
  eq(leaks, [], "what the spies were handed");
});

run();
