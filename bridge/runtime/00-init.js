// Cabinet's page runtime. The web-process extension joins every file of this
// folder in name order into the body of one function, `(init, native)`, and
// calls it in each frame of the app origin before any page script runs.
//
// init (a fresh object per frame, never stored on a global):
//   init.secret        string: the shell instance's secret, sent with every message
//   init.realm         string: this frame's realm, new on every install
//   init.handler       string: name of the script message handler to post to
//   init.mainFrame     boolean: true in the top-level frame
//   init.services      [{name, methods: [{name, returnType: "promise"|"callback"}]}]
// native (the extension's functions):
//   native.print(text) writes one line to the shell's standard output
//   native.upload(text, strings, onRefused) sends a call with its long strings
//     beside the text; false when it sent nothing
// The body returns the receiver the extension calls with answers and events:
//   receive(itemsJsonText, bodies), bodies[i] the long strings of item i.
//
// Page script may later replace any global, prototype method, getter or
// iterator. Whatever the runtime needs while it builds, sends or receives
// messages is therefore taken here, while no page script has run, and the
// runtime's own records have no prototype: the page's code is never called
// with them, and the secret only ever exists inside primitive strings.
"use strict";
const apply = Reflect.apply;
const defineProperty = Object.defineProperty;
const setPrototypeOf = Object.setPrototypeOf;
const getPrototypeOf = Object.getPrototypeOf;
const objectKeys = Object.keys;
const hasOwn = Object.hasOwn;
const freeze = Object.freeze;
const sameValue = Object.is;
const isArray = Array.isArray;
const ObjectPrototype = Object.prototype;
const jsonStringify = JSON.stringify;
const jsonParse = JSON.parse;
const toText = String;
const PromiseConstructor = Promise;
const promiseThen = Promise.prototype.then;
const ErrorConstructor = Error;
const TypeErrorConstructor = TypeError;
const stringIsWellFormed = String.prototype.isWellFormed;
const scheduleMicrotask = queueMicrotask;

const isMainFrame = init.mainFrame === true;
const messageHandler = window.webkit.messageHandlers[init.handler];
const postToHost = messageHandler.postMessage.bind(messageHandler);
const print = native.print;
const upload = typeof native.upload === "function" ? native.upload : null;
// Every message starts with these members, written once as text.
const messageHead = `{"secret":${jsonStringify(init.secret)},"realm":${jsonStringify(init.realm)}`;

// A record no prototype reaches: reading an absent member or writing a new
// one never runs a getter or setter the page put on a prototype.
function newRecord() {
  return { __proto__: null };
}
function newList() {
  const list = [];
  setPrototypeOf(list, null);
  return list;
}
function setOwn(target, key, value) {
  defineProperty(target, key,
    { __proto__: null, value, writable: true, enumerable: true, configurable: true });
}

// Waits on a promise of the engine's without asking the page: with its own
// "constructor" undefined, `then` takes no species the page could define.
function whenSettled(promise, onValue, onFailure) {
  defineProperty(promise, "constructor", { __proto__: null, value: undefined });
  apply(promiseThen, promise, [onValue, onFailure]);
}
