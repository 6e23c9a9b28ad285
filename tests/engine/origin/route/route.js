// The game's files read by the page's own fetch(): each row is asked once the
// ordinary way, which the web process's route may answer, and once with
// `cache: "no-store"`, which always goes to the HTTP origin; the page must see
// the same either way. Whether a request reached the network shows in the
// page's resource timing: an answer from the route leaves no entry.
const { eq, ok, run, test, waitFor } = CabinetTest;


performance.setResourceTimingBufferSize(100000);

const networkFetches = (win, url) =>
  win.performance.getEntriesByName(
    new URL(typeof url === "string" ? url : url.url, win.document.baseURI).href.split("#")[0]).length;

// A short, comparable account of bytes: their length, a checksum and the ends.
const bytesSeen = (buffer) => {
  const bytes = new Uint8Array(buffer);
  let sum = 0;
  for (let i = 0; i < bytes.length; i++) sum = (sum * 31 + bytes[i]) >>> 0;
  return { length: bytes.length, sum, head: Array.from(bytes.slice(0, 8)), tail: Array.from(bytes.slice(-8)) };
};

const readers = {
  text: (r) => r.text(),
  json: (r) => r.json(),
  arrayBuffer: async (r) => bytesSeen(await r.arrayBuffer()),
  blob: async (r) => {
    const blob = await r.blob();
    return { type: blob.type, size: blob.size, bytes: bytesSeen(await blob.arrayBuffer()) };
  },
  stream: async (r) => {
    const reader = r.body.getReader();
    const parts = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      ok(value instanceof Uint8Array, "a stream's chunks are Uint8Arrays");
      parts.push(...value);
    }
    return { bodyUsed: r.bodyUsed, bytes: bytesSeen(new Uint8Array(parts).buffer) };
  },
  // Read twice: the second read fails as it would over HTTP.
  twice: async (r) => {
    const first = await r.text();
    try {
      await r.text();
      return { first, second: "read again" };
    } catch (e) {
      return { first, second: e.name };
    }
  },
  bufferThenText: async (r) => {
    const bytes = bytesSeen(await r.arrayBuffer());
    const used = r.bodyUsed;
    try {
      await r.text();
      return { bytes, used, second: "read again" };
    } catch (e) {
      return { bytes, used, second: e.name };
    }
  },
  cloneBuffers: async (r) => {
    const copy = r.clone();
    return { copy: bytesSeen(await copy.arrayBuffer()), original: bytesSeen(await r.arrayBuffer()) };
  },
  clone: async (r) => {
    const copy = r.clone();
    return { url: copy.url, type: copy.type, status: copy.status, copy: await copy.text(), original: await r.text() };
  },
};

const failure = (e) => ({ error: e && e.name });

// What the page sees of one request. `abort`: "now" aborts right after the
// call, "body" once the response is there and before its body is read.
async function seen(win, row, extra) {
  const options = { ...(row.options || {}), ...extra };
  const controller = row.abort ? new win.AbortController() : null;
  if (controller) options.signal = controller.signal;
  let response;
  try {
    const pending = win.fetch(row.url, options);
    if (row.abort === "now") controller.abort();
    response = await pending;
  } catch (e) {
    return failure(e);
  }
  if (row.abort === "body") controller.abort();
  const head = {
    status: response.status,
    statusText: response.statusText,
    ok: response.ok,
    type: response.type,
    url: response.url,
    redirected: response.redirected,
    bodyUsed: response.bodyUsed,
    headers: [...response.headers].filter(([name]) => name !== "date"),
    hasDate: response.headers.has("date"),
  };
  try {
    head.body = await readers[row.read || "text"](response);
  } catch (e) {
    head.body = failure(e);
  }
  return head;
}

// Asks a row both ways and checks they agree, and which way the first went.
async function compare(row, win = window) {
  const before = networkFetches(win, row.url);
  const routed = await seen(win, row, {});
  const middle = networkFetches(win, row.url);
  const direct = await seen(win, row, { cache: "no-store" });
  const after = networkFetches(win, row.url);
  eq(routed, direct, row.name);
  if (row.status !== undefined) eq(routed.status, row.status, `${row.name}: status`);
  if (row.route !== undefined) eq(middle - before === 0, row.route, `${row.name}: answered without the network`);
  if (row.route === false || row.route === true) ok(after - middle > 0 || row.abort, `${row.name}: the origin's way reached the network`);
  return routed;
}

// How a request names a file, asked by fetch() and by XMLHttpRequest alike.
const pathRows = [
  { name: "a path from the root", url: "/hello.txt", route: true, status: 200 },
  { name: "a dot segment", url: "./sub/../hello.txt", route: true, status: 200 },
  { name: "an empty segment", url: "sub//index.html", route: true },
  { name: "a URL without its scheme", url: `//${location.host}/hello.txt`, route: true, status: 200 },
  { name: "a missing file", url: "nothing-here.txt", route: true, status: 404 },
  { name: "a dotfile", url: ".hidden.txt", route: true, status: 404 },
];

const rows = [
  { name: "a plain hit", url: "hello.txt", route: true, status: 200 },
  { name: "a query and a fragment", url: "hello.txt?level=3#start", route: true, status: 200 },
  { name: "an absolute URL", url: `${location.origin}/hello.txt`, route: true, status: 200 },
  { name: "a percent-encoded name", url: "with%20space.txt", route: true, status: 200 },
  ...pathRows,
  { name: "an encoded dot-dot, which the URL resolves", url: "sub/%2e%2e/hello.txt", route: true, status: 200 },
  { name: "an encoded slash", url: "sub/..%2Fhello.txt", route: true, status: 404 },
  // The network writes escapes its own way: such URLs go to the origin.
  { name: "a lower-case escape", url: "sub/..%2fhello.txt", route: false, status: 404 },
  { name: "an escaped letter", url: "hell%6F.txt", route: false, status: 200 },
  { name: "a folder's index", url: "sub/", route: true, status: 200 },
  { name: "a folder named without its slash", url: "sub", route: false, status: 200 },
  { name: "a link inside the root", url: "inside-link.txt", route: true, status: 200 },
  { name: "a link out of the root", url: "outside-link.txt", route: true, status: 404 },
  { name: "a file under a linked-out folder", url: "outside-dir/secret.txt", route: true, status: 404 },
  { name: "a Range", url: "digits.txt", options: { headers: { Range: "bytes=2-5" } }, route: false, status: 206 },
  { name: "a conditional request", url: "digits.txt", options: { headers: { "If-None-Match": "\"x\"" } }, route: false, status: 200 },
  { name: "a harmless header", url: "digits.txt", options: { headers: { Accept: "text/plain" } }, route: true, status: 200 },
  { name: "a HEAD", url: "hello.txt", options: { method: "HEAD" }, route: false, status: 200 },
  { name: "a lower-case get", url: "hello.txt", options: { method: "get" }, route: true, status: 200 },
  { name: "a POST", url: "hello.txt", options: { method: "POST", body: "x" }, route: false, status: 405 },
  { name: "a Request object", url: new Request("hello.txt"), route: true, status: 200 },
  { name: "a referrer", url: "hello.txt", options: { referrer: "" }, route: false, status: 200 },
  // Refused by fetch itself, before any request: no resource timing either way.
  { name: "credentials in the URL", url: `http://player:secret@${location.host}/hello.txt` },
  { name: "an integrity check", url: "hello.txt", options: { integrity: "sha256-AAAA" }, route: false },
  { name: "an aborted fetch", url: "hello.txt", abort: "now" },
  { name: "a fetch aborted before its body is read", url: "hello.txt", abort: "body", status: 200 },
  { name: "arrayBuffer()", url: "data.json", read: "arrayBuffer", route: true, status: 200 },
  { name: "blob()", url: "data.json", read: "blob", route: true, status: 200 },
  { name: "json()", url: "data.json", read: "json", route: true, status: 200 },
  { name: "text()", url: "data.json", read: "text", route: true, status: 200 },
  { name: "response.body as a stream", url: "data.json", read: "stream", route: true, status: 200 },
  { name: "a body read twice", url: "data.json", read: "twice", route: true, status: 200 },
  { name: "clone()", url: "data.json", read: "clone", route: true, status: 200 },
  { name: "arrayBuffer() of a response and its clone", url: "data.json", read: "cloneBuffers", route: true, status: 200 },
  { name: "arrayBuffer(), then text()", url: "data.json", read: "bufferThenText", route: true, status: 200 },
  { name: "an empty file", url: "empty.txt", read: "arrayBuffer", route: true, status: 200 },
  { name: "a .br build file", url: "Build/game.wasm.br", read: "arrayBuffer", route: true, status: 200 },
  { name: "a .br data file", url: "Build/game.data.br", read: "arrayBuffer", route: true, status: 200 },
  { name: "a .gz build file", url: "Build/game.data.gz", read: "arrayBuffer", route: true, status: 200 },
  // Never in resource timing, whoever answers it.
  { name: "another scheme", url: "data:text/plain,hello", status: 200 },
];

for (const row of rows) test(`fetch, ${row.name}: the same both ways`, () => compare(row));

// A .gz of two members (members.txt.gz): every member reaches the page both
// ways, where the engine by itself would decode only the first.
test("fetch, a .gz of two members: every member both ways", async () => {
  const row = { name: "a .gz of two members", url: "members.txt.gz", route: true, status: 200 };
  eq((await compare(row)).body, "first member\nsecond member\n");
  eq((await compare({ ...row, read: "arrayBuffer" })).body.length, 27);
});

// Relative paths resolve against the document's base URL, which the page may
// change at any time.
test("fetch, under a <base> of a subfolder: the same both ways", async () => {
  const base = document.createElement("base");
  base.href = "sub/";
  document.head.appendChild(base);
  try {
    const seenThere = await compare({ name: "under the base", url: "index.html", route: true, status: 200 });
    eq(seenThere.url, `${location.origin}/sub/index.html`);
  } finally {
    base.remove();
  }
  eq((await compare({ name: "after the base", url: "hello.txt", route: true, status: 200 })).url,
    `${location.origin}/hello.txt`);
});

test("fetch, a file changed on disk between two fetches: the new bytes", async () => {
  const row = { name: "changing", url: "changing.txt", route: true };
  eq((await compare(row)).body, "first\n");
  console.log("CABINET-ROUTE rewrite");
  await waitFor(async () => (await (await fetch("changing.txt")).text()) === "second, and longer\n", 10000, "the new file");
  const after = await compare(row);
  eq(after.body, "second, and longer\n");
  eq(after.headers.find(([name]) => name === "content-length"), ["content-length", "19"]);
});

test("fetch, a page a service worker controls: the worker sees its fetches", async () => {
  const registration = await navigator.serviceWorker.register("sw.js", { scope: "sw/" });
  await waitFor(() => registration.active !== null, 10000, "the worker to start");
  const frame = document.createElement("iframe");
  frame.src = "sw/frame.html";
  await new Promise((resolve) => {
    frame.onload = resolve;
    document.body.appendChild(frame);
  });
  const win = frame.contentWindow;
  ok(win.navigator.serviceWorker.controller !== null, "the frame is controlled");
  ok(win.Cabinet !== undefined, "the frame has the runtime");
  const seenThere = await compare({ name: "under the worker", url: "hello.txt", route: false }, win);
  eq(seenThere.body, "from the worker\n");
  await compare({ name: "passed on by the worker", url: "frame.html", route: false }, win);
  frame.remove();
  await registration.unregister();
});

test("fetch, in a worker: the origin answers, as the route does not run there", async () => {
  const worker = new Worker("worker.js");
  const answer = await new Promise((resolve) => {
    worker.onmessage = (event) => resolve(event.data);
    worker.postMessage("hello.txt");
  });
  worker.terminate();
  eq(answer, { status: 200, text: "hello from the game\n", fetched: 1 });
});

test("fetch, the page's replaced builtins are not used by the route", async () => {
  const saved = {
    then: Promise.prototype.then,
    toUpper: String.prototype.toUpperCase,
    append: Headers.prototype.append,
    URL: window.URL,
    Response: window.Response,
  };
  let calls = 0;
  try {
    Headers.prototype.append = function () { calls++; return saved.append.apply(this, arguments); };
    String.prototype.toUpperCase = function () { calls++; return saved.toUpper.apply(this, arguments); };
    window.URL = function () { calls++; throw new Error("the page's URL"); };
    window.Response = function () { calls++; throw new Error("the page's Response"); };
    const response = await fetch("hello.txt", { method: "get" });
    eq(await response.text(), "hello from the game\n");
  } finally {
    Headers.prototype.append = saved.append;
    String.prototype.toUpperCase = saved.toUpper;
    window.URL = saved.URL;
    window.Response = saved.Response;
  }
  eq(calls, 0, "calls into the page's replacements");
});

// XMLHttpRequest, both ways: the origin's way carries a header the route
// leaves to the origin.
function xhrSeen(row, viaOrigin) {
  return new Promise((resolve) => {
    const request = new XMLHttpRequest();
    const events = [];
    const done = () => {
      let response;
      try {
        const value = request.response;
        if (value instanceof ArrayBuffer) response = bytesSeen(value);
        else if (value instanceof Blob) response = { type: value.type, size: value.size };
        else response = value;
      } catch (e) {
        response = { error: e.name };
      }
      let text;
      try {
        text = request.responseText;
      } catch (e) {
        text = { error: e.name };
      }
      resolve({
        events,
        status: request.status,
        statusText: request.statusText,
        responseURL: request.responseURL,
        headers: request.getAllResponseHeaders().split("\r\n").filter((line) => !line.startsWith("date:")),
        contentType: request.getResponseHeader("Content-Type"),
        response,
        text,
      });
    };
    for (const type of ["readystatechange", "loadstart", "progress", "load", "error", "abort", "loadend"]) {
      request.addEventListener(type, (e) => {
        const entry = { type, state: request.readyState, status: request.status };
        if (e instanceof ProgressEvent) Object.assign(entry, { loaded: e.loaded, total: e.total, computable: e.lengthComputable });
        events.push(entry);
        if (type === "loadend") setTimeout(done, 0);
      });
    }
    request.open(row.method || "GET", row.url, row.sync !== true);
    if (row.seal) Object.preventExtensions(request);
    if (row.type) request.responseType = row.type;
    if (row.mime) request.overrideMimeType(row.mime);
    for (const [name, value] of Object.entries(row.headers || {})) request.setRequestHeader(name, value);
    if (viaOrigin) request.setRequestHeader("X-Cabinet-Test", "origin");
    request.send(row.body === undefined ? null : row.body);
    if (row.abort) request.abort();
    if (row.sync) setTimeout(done, 0);
  });
}

async function compareXhr(row) {
  const before = networkFetches(window, row.url);
  const routed = await xhrSeen(row, false);
  const middle = networkFetches(window, row.url);
  const direct = await xhrSeen(row, true);
  eq(routed, direct, row.name);
  if (row.status !== undefined) eq(routed.status, row.status, `${row.name}: status`);
  if (row.route !== undefined) eq(middle - before === 0, row.route, `${row.name}: answered without the network`);
}

const xhrRows = [
  { name: "responseType \"\"", url: "data.json", route: true, status: 200 },
  { name: "responseType text", url: "data.json", type: "text", route: true, status: 200 },
  { name: "responseType json", url: "data.json", type: "json", route: true, status: 200 },
  { name: "responseType arraybuffer", url: "data.json", type: "arraybuffer", route: true, status: 200 },
  { name: "responseType blob", url: "data.json", type: "blob", route: true, status: 200 },
  { name: "responseType document", url: "sub/", type: "document", route: false, status: 200 },
  { name: "an XML file with responseType \"\"", url: "level.xml", route: false, status: 200 },
  ...pathRows,
  { name: "a link out of the root", url: "outside-link.txt", route: true, status: 404 },
  { name: "a folder named without its slash", url: "sub", route: false, status: 200 },
  { name: "an empty file", url: "empty.txt", type: "arraybuffer", route: true, status: 200 },
  { name: "a .br build file", url: "Build/game.wasm.br", type: "arraybuffer", route: true, status: 200 },
  { name: "a Range", url: "digits.txt", headers: { Range: "bytes=2-5" }, route: false, status: 206 },
  { name: "a HEAD", url: "hello.txt", method: "HEAD", route: false, status: 200 },
  { name: "a POST", url: "hello.txt", method: "POST", body: "x", route: false, status: 405 },
  { name: "a request aborted at once", url: "hello.txt", abort: true },
  { name: "a synchronous request", url: "hello.txt", sync: true, route: false, status: 200 },
  { name: "overrideMimeType()", url: "data.json", mime: "application/json", route: false, status: 200 },
];

for (const row of xhrRows) test(`XMLHttpRequest, ${row.name}: the same both ways`, () => compareXhr(row));

test("XMLHttpRequest, a request opened again after its answer: a fresh download", async () => {
  const request = new XMLHttpRequest();
  const loaded = () => new Promise((resolve) => { request.onloadend = resolve; });
  request.open("GET", "hello.txt");
  let ended = loaded();
  request.send();
  await ended;
  eq([request.status, request.responseText], [200, "hello from the game\n"]);
  request.open("GET", "nothing-here.txt");
  eq([request.readyState, request.status, request.responseText], [1, 0, ""]);
  ended = loaded();
  request.send();
  await ended;
  eq([request.status, request.responseText], [404, "Not Found\n"]);
  let refused = null;
  try {
    request.send();
  } catch (e) {
    refused = e.name;
  }
  eq(refused, "InvalidStateError", "a second send");
});

// What the page does with the bytes it got, asked both ways: the route's
// buffers are the engine's own, as the network's are, so each use comes out
// the same. `take` is how the bytes are read; `use` says what came of it.
const takes = {
  arrayBuffer: (r) => r.arrayBuffer(),
  bytes: async (r) => (await r.bytes()).buffer,
  blob: (r) => r.blob(),
  stream: async (r) => (await r.body.getReader().read()).value.buffer,
};
const xhrBuffer = (url, viaOrigin) => new Promise((resolve, reject) => {
  const request = new XMLHttpRequest();
  request.open("GET", url);
  request.responseType = "arraybuffer";
  if (viaOrigin) request.setRequestHeader("X-Cabinet-Test", "origin");
  request.onload = () => resolve(request.response);
  request.onerror = reject;
  request.send();
});
const toWorker = async (buffer) => {
  const worker = new Worker("echo-worker.js");
  const answer = new Promise((resolve) => { worker.onmessage = (event) => resolve(event.data); });
  worker.postMessage(buffer, [buffer]);
  const left = buffer.byteLength;
  const got = await answer;
  worker.terminate();
  return { left, got };
};
const uses = {
  toWorker,
  toPort: async (buffer) => {
    const channel = new MessageChannel();
    const answer = new Promise((resolve) => { channel.port2.onmessage = (event) => resolve(event.data.byteLength); });
    channel.port1.postMessage(buffer, [buffer]);
    return { left: buffer.byteLength, got: await answer };
  },
  structuredClone: (buffer) => {
    const copy = structuredClone(buffer, { transfer: [buffer] });
    return { left: buffer.byteLength, copy: copy.byteLength };
  },
  transfer: (buffer) => {
    const moved = buffer.transfer();
    return { detached: buffer.detached, left: buffer.byteLength, moved: moved.byteLength };
  },
  wasmCompile: async (buffer) => {
    const module = await WebAssembly.compile(buffer);
    return { exports: WebAssembly.Module.exports(module), answer: new WebAssembly.Instance(module).exports.answer() };
  },
  wasmInstantiate: async (buffer) => ({ answer: (await WebAssembly.instantiate(buffer)).instance.exports.answer() }),
  decodeAudio: async (buffer) => {
    const audio = await new OfflineAudioContext(1, 8000, 8000).decodeAudioData(buffer);
    return { length: audio.length, rate: audio.sampleRate, channels: audio.numberOfChannels };
  },
  imageBitmap: async (blob) => {
    const bitmap = await createImageBitmap(blob instanceof Blob ? blob : new Blob([blob], { type: "image/png" }));
    return { width: bitmap.width, height: bitmap.height };
  },
  blobToWorker: async (blob) => toWorker(await blob.arrayBuffer()),
};
const useRows = [
  { name: "arrayBuffer() transferred to a worker", url: "data.json", take: "arrayBuffer", use: "toWorker" },
  { name: "bytes() transferred to a worker", url: "data.json", take: "bytes", use: "toWorker" },
  { name: "a stream's chunk transferred to a worker", url: "data.json", take: "stream", use: "toWorker" },
  { name: "a large file's arrayBuffer() transferred to a worker", url: "Build/game.data.br", take: "arrayBuffer", use: "toWorker" },
  { name: "a blob()'s bytes transferred to a worker", url: "data.json", take: "blob", use: "blobToWorker" },
  { name: "an XMLHttpRequest's buffer transferred to a worker", url: "data.json", take: "xhr", use: "toWorker" },
  { name: "arrayBuffer() transferred to a MessagePort", url: "data.json", take: "arrayBuffer", use: "toPort" },
  { name: "arrayBuffer() by structuredClone with transfer", url: "data.json", take: "arrayBuffer", use: "structuredClone" },
  { name: "an XMLHttpRequest's buffer by structuredClone with transfer", url: "data.json", take: "xhr", use: "structuredClone" },
  { name: "arrayBuffer().transfer()", url: "data.json", take: "arrayBuffer", use: "transfer" },
  { name: "a stream's chunk .transfer()", url: "data.json", take: "stream", use: "transfer" },
  { name: "WebAssembly.compile of arrayBuffer()", url: "answer.wasm", take: "arrayBuffer", use: "wasmCompile" },
  { name: "WebAssembly.instantiate of an XMLHttpRequest's buffer", url: "answer.wasm", take: "xhr", use: "wasmInstantiate" },
  { name: "decodeAudioData of arrayBuffer()", url: "tone.wav", take: "arrayBuffer", use: "decodeAudio" },
  { name: "createImageBitmap of blob()", url: "pixels.png", take: "blob", use: "imageBitmap" },
  { name: "createImageBitmap of arrayBuffer()", url: "pixels.png", take: "arrayBuffer", use: "imageBitmap" },
];
const usedOnce = async (row, viaOrigin) => {
  try {
    const got = row.take === "xhr" ? await xhrBuffer(row.url, viaOrigin)
      : await takes[row.take](await fetch(row.url, viaOrigin ? { cache: "no-store" } : undefined));
    return await uses[row.use](got);
  } catch (e) {
    return { error: e.name, message: e.message };
  }
};
for (const row of useRows) {
  test(`the bytes, ${row.name}: the same both ways`, async () => {
    const before = networkFetches(window, row.url);
    const routed = await usedOnce(row, false);
    const middle = networkFetches(window, row.url);
    const direct = await usedOnce(row, true);
    eq(routed, direct, row.name);
    ok(!("error" in routed), `${row.name}: ${JSON.stringify(routed)}`);
    eq(middle - before, 0, `${row.name}: answered without the network`);
  });
}

test("WebAssembly streaming of a routed answer: the same both ways", async () => {
  const both = async (options) => {
    const { instance } = await WebAssembly.instantiateStreaming(fetch("answer.wasm", options));
    const module = await WebAssembly.compileStreaming(fetch("answer.wasm", options));
    let wrongType;
    try {
      await WebAssembly.compileStreaming(fetch("data.json", options));
      wrongType = "compiled";
    } catch (e) {
      wrongType = e.name;
    }
    return { answer: instance.exports.answer(), exports: WebAssembly.Module.exports(module), wrongType };
  };
  const before = networkFetches(window, "answer.wasm");
  const routed = await both(undefined);
  eq(networkFetches(window, "answer.wasm"), before, "answered without the network");
  eq(routed, await both({ cache: "no-store" }));
  eq(routed.answer, 42);
});

// A page (or a library it loads) that changed what every object inherits
// still gets its answers, and the same ones both ways: the route reads and
// builds nothing through prototypes the page can reach.
const tampers = [
  { name: "an accessor named body on Object.prototype", on: () => {
    Object.defineProperty(Object.prototype, "body", { get() { return undefined; }, set() {}, configurable: true });
    return () => delete Object.prototype.body;
  } },
  { name: "a throwing Object.prototype[Symbol.iterator]", on: () => {
    Object.defineProperty(Object.prototype, Symbol.iterator, { value() { throw new Error("the page's"); }, configurable: true, writable: true });
    return () => delete Object.prototype[Symbol.iterator];
  } },
  { name: "an Object.prototype[Symbol.iterator] that yields a header", on: () => {
    Object.defineProperty(Object.prototype, Symbol.iterator, { *value() { yield ["x-page", "1"]; }, configurable: true, writable: true });
    return () => delete Object.prototype[Symbol.iterator];
  } },
  { name: "accessors for status and the route's own names on Object.prototype", on: () => {
    for (const name of ["status", "statusText", "head", "filled"])
      Object.defineProperty(Object.prototype, name, { get() { return 999; }, set() {}, configurable: true });
    return () => { for (const name of ["status", "statusText", "head", "filled"]) delete Object.prototype[name]; };
  } },
  { name: "the page's own Response.prototype.text", on: () => {
    const text = Response.prototype.text;
    Response.prototype.text = function () { return text.call(this).then((t) => `the page's: ${t}`); };
    return () => { Response.prototype.text = text; };
  } },
  { name: "the page's own Response.prototype url getter", on: () => {
    const desc = Object.getOwnPropertyDescriptor(Response.prototype, "url");
    Object.defineProperty(Response.prototype, "url", { ...desc, get() { return `the page's ${desc.get.call(this)}`; } });
    return () => Object.defineProperty(Response.prototype, "url", desc);
  } },
  { name: "the page's own XMLHttpRequest.prototype status getter", on: () => {
    const desc = Object.getOwnPropertyDescriptor(XMLHttpRequest.prototype, "status");
    Object.defineProperty(XMLHttpRequest.prototype, "status", { ...desc, get() { return desc.get.call(this) + 1000; } });
    return () => Object.defineProperty(XMLHttpRequest.prototype, "status", desc);
  } },
  { name: "a replaced TypedArray.prototype.set and ArrayBuffer byteLength", on: () => {
    const proto = Object.getPrototypeOf(Uint8Array.prototype);
    const set = proto.set;
    const desc = Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, "byteLength");
    proto.set = function () { throw new Error("the page's set"); };
    Object.defineProperty(ArrayBuffer.prototype, "byteLength", { get() { return 7; }, configurable: true });
    return () => { proto.set = set; Object.defineProperty(ArrayBuffer.prototype, "byteLength", desc); };
  } },
];
const tamperedSeen = async (viaOrigin) => {
  const head = (r) => ({ status: r.status, url: r.url, type: r.type, headers: [...r.headers].filter(([n]) => n !== "date") });
  const out = {};
  const small = await fetch("hello.txt", viaOrigin ? { cache: "no-store" } : undefined);
  out.small = { ...head(small), text: await small.text() };
  const large = await fetch("Build/game.data.br", viaOrigin ? { cache: "no-store" } : undefined);
  out.large = { ...head(large), bytes: bytesSeen(await Response.prototype.arrayBuffer.call(large)) };
  const request = await fetch(new Request("hello.txt"), viaOrigin ? { cache: "no-store" } : undefined);
  out.request = { ...head(request), text: await request.text() };
  out.xhr = await xhrSeen({ url: "data.json" }, viaOrigin);
  out.sealedXhr = await xhrSeen({ url: "data.json", seal: true }, viaOrigin);
  return out;
};
for (const tamper of tampers) {
  test(`a tampered page, ${tamper.name}: answered the same both ways`, async () => {
    let routed;
    let direct;
    const before = networkFetches(window, "hello.txt");
    let middle;
    const off = tamper.on();
    try {
      routed = await Promise.race([tamperedSeen(false),
        new Promise((resolve) => setTimeout(() => resolve("never settled"), 5000))]);
      middle = networkFetches(window, "hello.txt");
      direct = await tamperedSeen(true);
    } catch (e) {
      routed = routed || { error: `${e.name}: ${e.message}` };
    } finally {
      off();
    }
    eq(routed, direct, tamper.name);
    eq(middle - before, 0, `${tamper.name}: answered without the network`);
  });
}

// fetch(new Request(...)) is answered by the route under the rules of a
// plain fetch(): whatever a Request carries that the route would not answer
// exactly goes to the origin.
const requestRows = [
  { name: "a Request with a harmless header", url: new Request("digits.txt", { headers: { Accept: "text/plain" } }), route: true, status: 200 },
  { name: "a Request of a missing file", url: new Request("nothing-here.txt"), route: true, status: 404 },
  { name: "a Request with a Range", url: new Request("digits.txt", { headers: { Range: "bytes=2-5" } }), route: false, status: 206 },
  { name: "a Request with a cache mode", url: new Request("hello.txt", { cache: "reload" }), route: false, status: 200 },
  { name: "a HEAD Request", url: new Request("hello.txt", { method: "HEAD" }), route: false, status: 200 },
  { name: "a Request with its referrer", url: new Request("hello.txt", { referrer: "" }), route: false, status: 200 },
  { name: "a Request with credentials omitted", url: new Request("hello.txt", { credentials: "omit" }), route: false, status: 200 },
  { name: "a Request with an integrity check", url: new Request("hello.txt", { integrity: "sha256-AAAA" }), route: false },
  { name: "a Request and options with a harmless header", url: new Request("hello.txt"), options: { headers: { Accept: "text/plain" } }, route: true, status: 200 },
  { name: "a Request and a Range in the options", url: new Request("digits.txt"), options: { headers: { Range: "bytes=2-5" } }, route: false, status: 206 },
  { name: "a Request's arrayBuffer()", url: new Request("data.json"), read: "arrayBuffer", route: true, status: 200 },
];
for (const row of requestRows) test(`fetch, ${row.name}: the same both ways`, () => compare(row));
test("fetch, a Request whose signal aborts before its body is read", async () => {
  const outcome = async (options) => {
    const controller = new AbortController();
    const response = await fetch(new Request("hello.txt", { signal: controller.signal }), options);
    controller.abort();
    try {
      return await response.text();
    } catch (e) {
      return e.name;
    }
  };
  eq(await outcome(undefined), await outcome({ cache: "no-store" }));
});

run();
