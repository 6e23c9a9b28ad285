// The page's own reads of the game's files, answered in its web process.
// fetch() (of a URL or a Request) and XMLHttpRequest of a plain same-origin
// GET of a file are answered by the extension's native.readFile, which
// applies the origin's content rules and gives its status and headers; the
// body is read a piece at a time as the page reads it. What could come out
// differently goes to the HTTP origin, each for a reason of the table
// `refusals` below, and so does any request the route fails on itself.
// The page's script may replace any builtin later: what the route uses is
// taken here, and its answers are the engine's own objects (Response,
// ArrayBuffer, Blob) with the prototypes the page sees, so they behave as
// the network's: their buffers transfer, and the page's own changes to
// Response.prototype reach them as they reach fetched ones.
(() => {
  const readFile = typeof native.readFile === "function" ? native.readFile : null;
  const scratch = native.scratch;
  const readBody = native.readBody;
  const closeBody = native.closeBody;
  const pageFetch = window.fetch;
  if (readFile === null || typeof pageFetch !== "function") return;

  const getter = (proto, name) => {
    for (let p = proto; p; p = getPrototypeOf(p)) {
      const desc = Object.getOwnPropertyDescriptor(p, name);
      if (desc) return desc.get;
    }
    return undefined;
  };
  const construct = Reflect.construct;
  const URLConstructor = URL;
  const urlHref = getter(URL.prototype, "href");
  const urlOrigin = getter(URL.prototype, "origin");
  const urlProtocol = getter(URL.prototype, "protocol");
  const urlPathname = getter(URL.prototype, "pathname");
  const urlSearch = getter(URL.prototype, "search");
  const urlUsername = getter(URL.prototype, "username");
  const urlPassword = getter(URL.prototype, "password");
  const setUrlHash = Object.getOwnPropertyDescriptor(URL.prototype, "hash").set;
  const documentBase = getter(Document.prototype, "baseURI");
  const pageDocument = document;
  const ResponseConstructor = Response;
  const responseProto = Response.prototype;
  const responseClone = responseProto.clone;
  const responseBody = getter(responseProto, "body");
  const responseHeaders = getter(responseProto, "headers");
  const responseUrl = getter(responseProto, "url");
  const responseType = getter(responseProto, "type");
  const responseOk = getter(responseProto, "ok");
  const bodyUsed = getter(responseProto, "bodyUsed");
  const streamLocked = getter(ReadableStream.prototype, "locked");
  const streamGetReader = ReadableStream.prototype.getReader;
  const readerCancel = ReadableStreamDefaultReader.prototype.cancel;
  const ArrayBufferConstructor = ArrayBuffer;
  const bufferLength = getter(ArrayBuffer.prototype, "byteLength");
  const Uint8ArrayConstructor = Uint8Array;
  const typedArrayProto = getPrototypeOf(Uint8Array.prototype);
  const typedArrayBuffer = getter(typedArrayProto, "buffer");
  const typedArraySet = typedArrayProto.set;
  const typedArraySubarray = typedArrayProto.subarray;
  const typedArraySlice = typedArrayProto.slice;
  const typedArrayLength = getter(typedArrayProto, "length");
  const promiseResolve = Promise.resolve;
  const HeadersConstructor = Headers;
  const headersForEach = Headers.prototype.forEach;
  const headersGet = Headers.prototype.get;
  const RequestConstructor = Request;
  const requestGetters = ["method", "url", "headers", "cache", "credentials", "mode", "redirect", "integrity",
    "referrer", "referrerPolicy", "keepalive", "signal", "bodyUsed"];
  const requestField = { __proto__: null };
  for (let i = 0; i < requestGetters.length; i++)
    requestField[requestGetters[i]] = getter(Request.prototype, requestGetters[i]);
  const URLPrototype = URL.prototype;
  const AbortSignalConstructor = AbortSignal;
  const signalAborted = getter(AbortSignal.prototype, "aborted");
  const signalReason = getter(AbortSignal.prototype, "reason");
  const addListener = EventTarget.prototype.addEventListener;
  const removeListener = EventTarget.prototype.removeEventListener;
  const isPrototypeOf = Object.prototype.isPrototypeOf;
  const toLower = String.prototype.toLowerCase;
  const toUpper = String.prototype.toUpperCase;
  const sliceText = String.prototype.slice;
  const charCodeAt = String.prototype.charCodeAt;
  const indexOfText = String.prototype.indexOf;
  const lastIndexOfText = String.prototype.lastIndexOf;
  const includes = String.prototype.includes;
  const regExpExec = RegExp.prototype.exec;
  const ReadableStreamConstructor = ReadableStream;
  const streamEnqueue = ReadableStreamDefaultController.prototype.enqueue;
  const streamClose = ReadableStreamDefaultController.prototype.close;
  const streamError = ReadableStreamDefaultController.prototype.error;
  const workers = navigator.serviceWorker;
  const controllerOf = typeof ServiceWorkerContainer === "function"
    ? getter(ServiceWorkerContainer.prototype, "controller") : undefined;
  const pageOrigin = self.origin;
  const WeakMapConstructor = WeakMap;
  const mapGet = WeakMap.prototype.get;
  const mapSet = WeakMap.prototype.set;
  const mapDelete = WeakMap.prototype.delete;
  const Registry = FinalizationRegistry;
  const registryRegister = FinalizationRegistry.prototype.register;
  const registryUnregister = FinalizationRegistry.prototype.unregister;
  const getOwnDescriptor = Object.getOwnPropertyDescriptor;

  // Every byte comes through `scratch`, the extension's (the engine pins it):
  // it is copied from there into buffers the engine makes for the page, and
  // never handed out itself. A stream's pieces are smaller: many streams
  // read at once hold a piece each, and the page's dropped ones wait for
  // the collector.
  const streamPiece = 64 << 10;
  // slice() of it makes a plain Uint8Array whatever the page does to the
  // species of typed arrays.
  defineProperty(scratch, "constructor", { __proto__: null, value: undefined });

  // Runs `step` after the page's frames have had their turn (a message, not
  // a timer: timers nested this deep wait 4 ms each).
  const ChannelConstructor = MessageChannel;
  const portPost = MessagePort.prototype.postMessage;
  const setOnMessage = Object.getOwnPropertyDescriptor(MessagePort.prototype, "onmessage").set;
  const channel = construct(ChannelConstructor, []);
  const wakePort = apply(getter(MessageChannel.prototype, "port2"), channel, []);
  const steps = [];
  let stepsRun = 0;
  apply(setOnMessage, apply(getter(MessageChannel.prototype, "port1"), channel, []), [() => {
    const step = steps[stepsRun];
    steps[stepsRun] = undefined;
    stepsRun++;
    if (stepsRun === steps.length) {
      steps.length = 0;
      stepsRun = 0;
    }
    step();
  }]);
  const clock = performance.now.bind(performance);
  const later = (step) => {
    defineProperty(steps, steps.length, { __proto__: null, value: step, writable: true, enumerable: true, configurable: true });
    apply(portPost, wakePort, [null]);
  };

  // Request headers that change nothing the origin answers.
  const harmlessHeaders = { __proto__: null, "accept": true, "accept-language": true };

  const controlledByWorker = () =>
    workers !== undefined && controllerOf !== undefined && apply(controllerOf, workers, []) !== null;

  const isA = (proto, value) =>
    value !== null && typeof value === "object" && apply(isPrototypeOf, proto, [value]);

  const headersHarmless = (list) => {
    let harmless = true;
    apply(headersForEach, list, [(value, name) => {
      if (harmlessHeaders[name] !== true) harmless = false;
    }]);
    return harmless;
  };
  const onlyHarmlessHeaders = (headers) => {
    if (headers === undefined) return true;
    let list;
    try {
      list = construct(HeadersConstructor, [headers]);
    } catch (e) {
      return false;  // the origin's fetch throws the same
    }
    return headersHarmless(list);
  };

  // Whether the URL's escapes are as the engine's network layer writes them
  // (upper-case hex, unreserved characters never escaped), so that the
  // response's url is the one the origin's would carry.
  const isHex = (c) => (c >= 48 && c <= 57) || (c >= 65 && c <= 70) || (c >= 97 && c <= 102);
  const hexValue = (c) => (c <= 57 ? c - 48 : (c | 32) - 87);
  const isUnreserved = (c) => (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) ||
    c === 45 || c === 46 || c === 95 || c === 126;
  const escapesAsSent = (text) => {
    if (apply(indexOfText, text, ["%"]) < 0) return true;
    for (let i = 0; i < text.length; i++) {
      if (apply(charCodeAt, text, [i]) !== 37) continue;
      const high = apply(charCodeAt, text, [i + 1]);
      const low = apply(charCodeAt, text, [i + 2]);
      if (!isHex(high) || !isHex(low)) continue;
      if (high >= 97 || low >= 97 || isUnreserved(hexValue(high) * 16 + hexValue(low))) return false;
      i += 2;
    }
    return true;
  };

  // The URL a request names when it is one of the game's files, else null.
  const gameUrl = (text, base) => {
    let url;
    try {
      url = construct(URLConstructor, [text, base]);
    } catch (e) {
      return null;
    }
    if (apply(urlOrigin, url, []) !== pageOrigin || apply(urlProtocol, url, []) !== "http:")
      return null;
    if (apply(urlUsername, url, []) !== "" || apply(urlPassword, url, []) !== "") return null;
    return url;
  };

  // The document's folder (its URL's path up to the last "/"), kept while
  // its base URL stays the same; null when that is not the game's own.
  let baseText = null;
  let baseFolder = null;
  const documentFolder = (base) => {
    if (base !== baseText) {
      const url = gameUrl(base, undefined);
      const path = url === null ? null : apply(urlPathname, url, []);
      const folder = path === null ? null : apply(sliceText, path, [0, apply(lastIndexOfText, path, ["/"]) + 1]);
      baseFolder = folder !== null && escapesAsSent(folder) ? folder : null;
      baseText = base;
    }
    return baseFolder;
  };

  // A path of letters, digits, "_~.-/" with no "." or ".." segment and no
  // leading "//" is resolved by the URL parser by joining it to the
  // document's folder: the common case, answered without making a URL.
  const plainPath = /^(?!\/\/)[\w~.\-\/]+$/;
  const dotSegment = /(?:^|\/)\.\.?(?:\/|$)/;

  // What the route asks the rules for: the URL path as sent
  // (percent-encoded), its query without "?", and the response's url.
  const gameFile = (text) => {
    const base = apply(documentBase, pageDocument, []);
    if (apply(regExpExec, plainPath, [text]) !== null && apply(regExpExec, dotSegment, [text]) === null) {
      const folder = documentFolder(base);
      if (folder === null) return null;
      const path = apply(charCodeAt, text, [0]) === 47 ? text : folder + text;
      return { __proto__: null, path, query: "", href: pageOrigin + path };
    }
    const url = gameUrl(text, base);
    if (url === null) return null;
    const path = apply(urlPathname, url, []);
    const search = apply(urlSearch, url, []);
    if (!escapesAsSent(path) || !escapesAsSent(search)) return null;
    apply(setUrlHash, url, [""]);
    return { __proto__: null, path, query: search === "" ? "" : apply(sliceText, search, [1]),
      href: apply(urlHref, url, []) };
  };

  // What a request asks, in the terms of the table below; a fresh record
  // per request, every member set.
  const newAsked = () => ({
    __proto__: null, method: "GET", hasBody: false, cache: "default", integrity: "", referrer: false,
    mode: "cors", headersHarmless: true, signal: null, overridden: false, sync: false,
    argumentCredentials: false, responseType: "", mimeOverride: false, target: null,
  });

  // Every reason a request goes to the HTTP origin rather than the route,
  // first the request's own, then the answer's. The route answers only
  // what it answers exactly as the origin would.
  const answeredTypes = { __proto__: null, "": true, "text": true, "json": true, "arraybuffer": true, "blob": true };
  const refusals = [
    ["a method other than GET", (r) => r.method !== "GET"],
    ["a request body", (r) => r.hasBody],
    ["a cache mode other than the default", (r) => r.cache !== "default"],
    ["an integrity check", (r) => r.integrity !== ""],
    ["a referrer or window of its own", (r) => r.referrer],
    ["a mode other than cors, same-origin or no-cors", (r) => r.mode !== "cors" && r.mode !== "same-origin" && r.mode !== "no-cors"],
    ["a request header beyond Accept and Accept-Language", (r) => !r.headersHarmless],
    ["a signal that is no AbortSignal", (r) => r.signal === false],
    ["a Request with options besides", (r) => r.overridden],
    ["a synchronous request", (r) => r.sync],
    ["credentials among open()'s arguments", (r) => r.argumentCredentials],
    ["a responseType other than text, json, arraybuffer or blob", (r) => answeredTypes[r.responseType] !== true],
    ["a MIME type override", (r) => r.mimeOverride],
    ["not one of the game's files", (r) => r.target === null],
    ["a page a service worker controls (it must see its fetches)", () => controlledByWorker()],
  ];
  // The reason of the first rule that sends the request to the origin, or null.
  const refusal = (asked) => {
    for (let i = 0; i < refusals.length; i++) if (refusals[i][1](asked)) return refusals[i][0];
    return null;
  };
  // At answer time: undefined from readFile is the origin's answer (a
  // redirect the engine follows, a want of descriptors, too many bodies
  // open), and so is an XML file asked with responseType "" (the origin's
  // response would parse it); any fault of the route's own also goes there.

  // A body as the route reads it: its first bytes already copied out of the
  // scratch buffer, or an open body read a piece at a time. Closed when read
  // to its end, cancelled, or collected unread.
  const openBodies = construct(Registry, [(id) => apply(closeBody, undefined, [id])]);
  const newSource = (answer) => {
    const source = { __proto__: null, id: answer.body, length: answer.length, first: null, taken: false };
    const filled = answer.filled;
    if (filled > 0 || source.id === 0) source.first = apply(typedArraySlice, scratch, [0, filled]);
    if (source.id !== 0) apply(registryRegister, openBodies, [source, source.id, source]);
    return source;
  };
  const endSource = (source) => {
    if (source.id === 0) return;
    apply(registryUnregister, openBodies, [source]);
    apply(closeBody, undefined, [source.id]);
    source.id = 0;
  };
  const readFailure = () => construct(TypeErrorConstructor, ["Load failed"]);
  // The next piece as a Uint8Array of its own, or null at the end.
  const nextPiece = (source) => {
    if (source.first !== null) {
      const first = source.first;
      source.first = null;
      if (apply(typedArrayLength, first, []) > 0) return first;
    }
    if (source.id === 0) return null;
    const got = apply(readBody, undefined, [source.id, streamPiece]);
    if (got <= 0) {
      source.id = 0;
      apply(registryUnregister, openBodies, [source]);
      if (got < 0) throw readFailure();
      return null;
    }
    return apply(typedArraySlice, scratch, [0, got]);
  };
  // The whole body in one ArrayBuffer of the page's: filled in place when
  // its length is known, so it is copied once and held once.
  const wholeBody = (source) => {
    source.taken = true;
    if (source.id === 0) {
      const first = source.first === null ? construct(Uint8ArrayConstructor, [0]) : source.first;
      source.first = null;
      return apply(typedArrayBuffer, first, []);
    }
    if (source.length >= 0) {
      const whole = construct(Uint8ArrayConstructor, [construct(ArrayBufferConstructor, [source.length])]);
      let at = 0;
      for (;;) {
        const got = apply(readBody, undefined, [source.id, 0]);
        if (got < 0 || at + got > source.length) {
          endSource(source);
          throw readFailure();
        }
        if (got === 0) break;
        apply(typedArraySet, whole, [apply(typedArraySubarray, scratch, [0, got]), at]);
        at += got;
      }
      source.id = 0;
      apply(registryUnregister, openBodies, [source]);
      if (at !== source.length) throw readFailure();
      return apply(typedArrayBuffer, whole, []);
    }
    const pieces = [];
    let total = 0;
    for (;;) {
      const piece = nextPiece(source);
      if (piece === null) break;
      defineProperty(pieces, pieces.length, { __proto__: null, value: piece, writable: true, enumerable: true, configurable: true });
      total += apply(typedArrayLength, piece, []);
    }
    const whole = construct(Uint8ArrayConstructor, [construct(ArrayBufferConstructor, [total])]);
    let at = 0;
    for (let i = 0; i < pieces.length; i++) {
      apply(typedArraySet, whole, [pieces[i], at]);
      at += apply(typedArrayLength, pieces[i], []);
    }
    return apply(typedArrayBuffer, whole, []);
  };

  // wholeBody for a large file of known length, read a slice of time at a
  // time so the page's frames go on while it loads.
  const laterLimit = 16 << 20;
  const wholeBodyLater = (source, record) => new PromiseConstructor((resolve, reject) => {
    source.taken = true;
    const whole = construct(Uint8ArrayConstructor, [construct(ArrayBufferConstructor, [source.length])]);
    let at = 0;
    const fail = (reason) => {
      endSource(source);
      reject(reason);
    };
    const slice = () => {
      const until = clock() + 8;
      for (;;) {
        if (record.aborted) return fail(apply(signalReason, record.signal, []));
        const got = apply(readBody, undefined, [source.id, 0]);
        if (got < 0 || at + got > source.length) return fail(readFailure());
        if (got === 0) break;
        apply(typedArraySet, whole, [apply(typedArraySubarray, scratch, [0, got]), at]);
        at += got;
        if (clock() >= until) return later(slice);
      }
      source.id = 0;
      apply(registryUnregister, openBodies, [source]);
      if (at !== source.length) return reject(readFailure());
      return resolve(apply(typedArrayBuffer, whole, []));
    };
    slice();
  });

  // The body as a stream of the route's own that pulls a piece from the
  // file each time the page reads. With a signal, a body not read to its end
  // ends with the abort, as a download would.
  const bodyStream = (source, signal, record) => {
    let onAbort = null;
    const stopListening = () => {
      if (onAbort !== null) apply(removeListener, signal, ["abort", onAbort]);
      onAbort = null;
    };
    return construct(ReadableStreamConstructor, [{
      __proto__: null,
      start(controller) {
        if (signal === null) return;
        onAbort = () => {
          record.aborted = true;
          stopListening();
          endSource(source);
          try { apply(streamError, controller, [apply(signalReason, signal, [])]); } catch (e) {}
        };
        apply(addListener, signal, ["abort", onAbort]);
      },
      pull(controller) {
        if (record.aborted || source.taken) return;
        const piece = nextPiece(source);
        if (piece === null) {
          stopListening();
          apply(streamClose, controller, []);
        } else {
          apply(streamEnqueue, controller, [piece]);
        }
      },
      cancel() {
        stopListening();
        if (!source.taken) endSource(source);
      },
    }, { __proto__: null, highWaterMark: 0 }]);
  };

  const rejected = (reason) => new PromiseConstructor((resolve, reject) => reject(reason));
  const resolved = (value) => apply(promiseResolve, PromiseConstructor, [value]);

  // Every routed answer is the engine's Response over a stream of the
  // route's, with Response.prototype as its prototype and nothing of its
  // own. What tells it from `new Response(...)` (its url and type) is kept
  // per response and reported by Response.prototype's getters, which the
  // route defines here in front of the engine's: a page that later wraps
  // them, or the readers, reaches routed answers as it reaches fetched ones.
  const records = construct(WeakMapConstructor, []);
  const recordOf = (value) =>
    (value !== null && typeof value === "object" ? apply(mapGet, records, [value]) : undefined);
  // Whether the route may still hand the body over whole, untouched by the
  // page's own reading (a clone has teed its stream away).
  const wholeAvailable = (response, record) =>
    record.source !== null && !record.source.taken && !record.aborted && !apply(bodyUsed, response, []) &&
    apply(responseBody, response, []) === record.stream && !apply(streamLocked, record.stream, []);
  // Takes the body whole: the stream is cancelled, which marks the body
  // used, so every later read fails as it would.
  const markUsed = (record) => {
    const cancelled = apply(readerCancel, apply(streamGetReader, record.stream, []), []);
    whenSettled(cancelled, undefined, () => {});
  };
  const takeWhole = (record) => {
    const buffer = wholeBody(record.source);
    markUsed(record);
    return buffer;
  };
  // The same as a promise, large files read in slices.
  const takeWholeLater = (record) => {
    const source = record.source;
    if (source.id === 0 || source.length < laterLimit) return resolved(takeWhole(record));
    const filling = wholeBodyLater(source, record);
    markUsed(record);
    return filling;
  };
  const sameMember = (name, original, member) => {
    const desc = getOwnDescriptor(responseProto, name);
    if (desc === undefined || typeof original !== "function") return;
    defineProperty(member, "length", { __proto__: null, value: original.length, configurable: true });
    defineProperty(responseProto, name, {
      __proto__: null, value: member, writable: desc.writable, enumerable: desc.enumerable, configurable: true,
    });
  };
  const sameGetter = (name, get) => {
    const desc = getOwnDescriptor(responseProto, name);
    if (desc === undefined) return;
    defineProperty(responseProto, name, {
      __proto__: null, get, set: desc.set, enumerable: desc.enumerable, configurable: true,
    });
  };
  const getterOf = (holder, name) => getOwnDescriptor(holder, name).get;
  sameGetter("url", getterOf({ get url() {
    const record = recordOf(this);
    return record !== undefined ? record.href : apply(responseUrl, this, []);
  } }, "url"));
  sameGetter("type", getterOf({ get type() {
    return recordOf(this) !== undefined ? "basic" : apply(responseType, this, []);
  } }, "type"));
  // A body the route made of its bytes and handed over whole (see the
  // readers) reads as used: bodyUsed is true and its stream a used one.
  const usedBodyError = () => construct(TypeErrorConstructor, ["Body is disturbed or locked"]);
  const usedStream = () => {
    const stream = construct(ReadableStreamConstructor, [{ __proto__: null, start(controller) { apply(streamClose, controller, []); } }]);
    apply(readerCancel, apply(streamGetReader, stream, []), []);
    return stream;
  };
  sameGetter("bodyUsed", getterOf({ get bodyUsed() {
    const record = recordOf(this);
    return (record !== undefined && record.handed) || apply(bodyUsed, this, []);
  } }, "bodyUsed"));
  sameGetter("body", getterOf({ get body() {
    const record = recordOf(this);
    if (record === undefined) return apply(responseBody, this, []);
    if (record.handed) {
      if (record.stream === null) record.stream = usedStream();
      return record.stream;
    }
    // The page may read the engine's stream of it now: no handing over.
    record.bytes = null;
    return apply(responseBody, this, []);
  } }, "body"));
  // The readers: a body aborted before it was read fails with the signal's
  // reason, as over HTTP (the engine's reading of an errored stream says
  // TypeError); arrayBuffer() and bytes() of an untouched body fill one
  // buffer straight from the file.
  const readerNames = ["arrayBuffer", "blob", "bytes", "formData", "json", "text"];
  for (let i = 0; i < readerNames.length; i++) {
    const name = readerNames[i];
    const read = responseProto[name];
    if (typeof read !== "function") continue;
    const whole = name === "arrayBuffer" ? (buffer) => buffer
      : name === "bytes" ? (buffer) => construct(Uint8ArrayConstructor, [buffer]) : null;
    sameMember(name, read, { [name]() {
      const record = recordOf(this);
      if (record !== undefined) {
        if (record.aborted) return rejected(apply(signalReason, record.signal, []));
        if (record.handed) return rejected(usedBodyError());
        if (whole !== null && record.bytes !== null && !apply(bodyUsed, this, [])) {
          // The buffer the body was made of, handed over rather than copied
          // again: the body reads as used from now on.
          record.handed = true;
          const buffer = apply(typedArrayBuffer, record.bytes, []);
          record.bytes = null;
          return resolved(whole(buffer));
        }
        if (whole !== null && wholeAvailable(this, record)) {
          try {
            const filling = takeWholeLater(record);
            if (name === "arrayBuffer") return filling;
            defineProperty(filling, "constructor", { __proto__: null, value: undefined });
            return apply(promiseThen, filling, [whole]);
          } catch (e) {
            return rejected(e);
          }
        }
      }
      return apply(read, this, arguments);
    } }[name]);
  }
  sameMember("clone", responseClone, { clone() {
    const record = recordOf(this);
    if (record !== undefined && record.handed) throw usedBodyError();
    const copy = apply(responseClone, this, []);
    // Both bodies are tees of the route's stream, or share its bytes, now:
    // each reads as usual, and neither hands its bytes over.
    if (record !== undefined) {
      record.bytes = null;
      apply(mapSet, records, [copy, { __proto__: null, href: record.href, source: null, stream: null,
        aborted: false, signal: record.signal, bytes: null, handed: false }]);
    }
    return copy;
  } }.clone);

  // A routed answer as a Response: status and headers from the origin's
  // rules, the headers given as a record with no prototype (an object that
  // inherits could be read as a list through the page's iterator).
  const makeResponse = (found, signal) => {
    const answer = found.answer;
    const head = answer.head;
    const record = { __proto__: null, href: found.href, source: null, stream: null, aborted: false, signal,
      bytes: null, handed: false };
    const given = head.headers;
    const names = objectKeys(given);
    const headers = { __proto__: null };
    for (let i = 0; i < names.length; i++) headers[names[i]] = given[names[i]];
    const source = newSource(answer);
    try {
      // A body read whole already is the engine's to give: its own buffer
      // body, which it reads, clones and streams as it does any other.
      const whole = source.id === 0 && signal === null;
      const stream = whole ? null : bodyStream(source, signal, record);
      const response = construct(ResponseConstructor,
        [whole ? source.first : stream, { __proto__: null, status: head.status, statusText: head.statusText, headers }]);
      if (whole) {
        record.bytes = source.first;
      } else {
        record.source = source;
        record.stream = stream;
      }
      apply(mapSet, records, [response, record]);
      return response;
    } catch (e) {
      endSource(source);
      throw e;
    }
  };

  // The route's answer to a request the table lets through, or null when
  // the origin answers it.
  const routed = (target) => {
    const answer = apply(readFile, undefined, [target.path, target.query]);
    if (answer === undefined) return null;
    return { __proto__: null, answer, href: target.href };
  };


  // What fetch(input, options) asks: a Request's own, then what the options
  // change of it, as the engine makes a new Request of the two.
  const askedOfFetch = (input, options) => {
    const asked = newAsked();
    if (options !== undefined && options !== null && typeof options !== "object") return null;
    if (isA(RequestConstructor.prototype, input)) {
      const field = (name) => apply(requestField[name], input, []);
      asked.method = field("method");
      asked.hasBody = field("bodyUsed");  // a GET Request has none
      asked.cache = field("cache");
      asked.integrity = field("integrity");
      asked.referrer = field("referrer") !== "about:client" || field("referrerPolicy") !== "" ||
        field("keepalive") || field("credentials") !== "same-origin" || field("redirect") !== "follow";
      asked.mode = field("mode");
      asked.headersHarmless = headersHarmless(field("headers"));
      const signal = field("signal");
      asked.signal = isA(AbortSignalConstructor.prototype, signal) ? signal : false;
      asked.target = gameFile(field("url"));
    } else {
      asked.target = gameFile(isA(URLPrototype, input) ? apply(urlHref, input, []) : toText(input));
    }
    if (options === undefined || options === null) return asked;
    const method = options.method;
    if (method !== undefined) asked.method = apply(toUpper, toText(method), []);
    if (options.body !== undefined && options.body !== null) asked.hasBody = true;
    const cache = options.cache;
    if (cache !== undefined) asked.cache = toText(cache);
    const integrity = options.integrity;
    if (integrity !== undefined) asked.integrity = toText(integrity);
    if (options.window !== undefined || options.referrer !== undefined) asked.referrer = true;
    const mode = options.mode;
    if (mode !== undefined) asked.mode = toText(mode);
    const headers = options.headers;
    if (headers !== undefined) asked.headersHarmless = onlyHarmlessHeaders(headers);
    const given = options.signal;
    if (given !== undefined) {
      asked.signal = given === null ? null : isA(AbortSignalConstructor.prototype, given) ? given : false;
    }
    return asked;
  };

  const routedFetch = function fetch(input) {
    const options = arguments.length > 1 ? arguments[1] : undefined;
    let asked;
    try {
      asked = askedOfFetch(input, options);
      if (asked !== null && refusal(asked) !== null) asked = null;
    } catch (e) {
      asked = null;
    }
    if (asked === null) return apply(pageFetch, this, arguments);
    const thisValue = this;
    const args = arguments;
    const signal = asked.signal;
    return new PromiseConstructor((resolve, reject) => {
      if (signal !== null && apply(signalAborted, signal, [])) {
        reject(apply(signalReason, signal, []));
        return;
      }
      // Answered after the caller's own code, as a download would be: an
      // abort right after fetch() still rejects it.
      scheduleMicrotask(() => {
        if (signal !== null && apply(signalAborted, signal, [])) {
          reject(apply(signalReason, signal, []));
          return;
        }
        let response = null;
        try {
          const found = refusal(asked) === null ? routed(asked.target) : null;
          if (found !== null) response = makeResponse(found, signal);
        } catch (e) {
          response = null;
        }
        if (response === null) {
          try {
            resolve(apply(pageFetch, thisValue, args));
          } catch (e) {
            reject(e);
          }
          return;
        }
        resolve(response);
      });
    });
  };
  defineProperty(window, "fetch", {
    __proto__: null, value: routedFetch, writable: true, configurable: true, enumerable: true,
  });

  // Streaming compilation of a routed answer of the route's own, untouched:
  // the whole buffer compiled at once, as arrayBuffer() + instantiate()
  // would, which this engine does faster than it streams. Anything else is
  // the engine's to take (and to refuse: a wrong type, a failed status).
  const wasm = typeof WebAssembly === "object" ? WebAssembly : null;
  const wasmPlain = (streamingName, plainName) => {
    const streaming = wasm[streamingName];
    const plain = wasm[plainName];
    if (typeof streaming !== "function" || typeof plain !== "function") return;
    const member = { [streamingName](source) {
      const rest = arguments;
      const thisValue = this;
      return new PromiseConstructor((resolve, reject) => {
        const onResponse = (response) => {
          const record = recordOf(response);
          let buffer = null;
          try {
            if (record !== undefined && apply(responseOk, response, []) && wholeAvailable(response, record) &&
                apply(headersGet, apply(responseHeaders, response, []), ["content-type"]) === "application/wasm")
              buffer = takeWhole(record);
          } catch (e) {
            buffer = null;
          }
          const args = [buffer === null ? response : buffer];
          for (let i = 1; i < rest.length; i++) args[i] = rest[i];
          try {
            resolve(apply(buffer === null ? streaming : plain, thisValue, args));
          } catch (e) {
            reject(e);
          }
        };
        // A promise of the route's own that takes the page's on as the
        // engine would: the page's objects are left as they are.
        whenSettled(new PromiseConstructor((settle) => settle(source)), onResponse, reject);
      });
    } }[streamingName];
    defineProperty(member, "length", { __proto__: null, value: streaming.length, configurable: true });
    defineProperty(wasm, streamingName, { __proto__: null, value: member, writable: true, configurable: true });
  };
  if (wasm !== null) {
    wasmPlain("compileStreaming", "compile");
    wasmPlain("instantiateStreaming", "instantiate");
  }

  // XMLHttpRequest: an asynchronous GET the table lets through is answered
  // by the route. The request then reports the answer as its own (readyState,
  // status, headers and response, kept per request and reported by
  // XMLHttpRequest.prototype's members, which the route defines here in front
  // of the engine's), and the events a download fires follow, in the same
  // order (loadstart in send(), then readystatechange to 2, 3 and 4,
  // progress, load, loadend).
  const XHR = window.XMLHttpRequest;
  if (typeof XHR !== "function") return;
  const xhrProto = XHR.prototype;
  const xhrOpen = xhrProto.open;
  const xhrSend = xhrProto.send;
  const xhrSetHeader = xhrProto.setRequestHeader;
  const xhrOverride = xhrProto.overrideMimeType;
  const xhrResponseType = getter(xhrProto, "responseType");
  const dispatch = EventTarget.prototype.dispatchEvent;
  const EventConstructor = Event;
  const ProgressEventConstructor = ProgressEvent;
  const BlobConstructor = Blob;
  const TextDecoderConstructor = TextDecoder;
  const decode = TextDecoder.prototype.decode;
  const DOMExceptionConstructor = DOMException;
  const schedule = setTimeout;
  const unschedule = clearTimeout;
  const sortList = Array.prototype.sort;
  const requests = construct(WeakMapConstructor, []);  // request -> what open() and setRequestHeader() asked
  const views = construct(WeakMapConstructor, []);     // request -> the route's answer, once sent
  const viewOf = (value) =>
    (value !== null && typeof value === "object" ? apply(mapGet, views, [value]) : undefined);

  const fire = (target, type, progress) => {
    const event = progress === undefined
      ? construct(EventConstructor, [type])
      : construct(ProgressEventConstructor, [type, progress]);
    apply(dispatch, target, [event]);
  };
  const progressOf = (loaded, total) =>
    ({ __proto__: null, lengthComputable: total !== null, loaded, total: total === null ? 0 : total });

  const forget = (request) => {
    const view = viewOf(request);
    if (view !== undefined && view.timer !== null) apply(unschedule, window, [view.timer]);
    apply(mapDelete, views, [request]);
  };

  const xhrMember = (name, member) => {
    const desc = getOwnDescriptor(xhrProto, name);
    if (desc === undefined || typeof desc.value !== "function") return;
    defineProperty(member, "length", { __proto__: null, value: desc.value.length, configurable: true });
    defineProperty(xhrProto, name, {
      __proto__: null, value: member, writable: desc.writable, enumerable: desc.enumerable, configurable: true,
    });
  };
  const xhrGetter = (name, get) => {
    const desc = getOwnDescriptor(xhrProto, name);
    if (desc === undefined || typeof desc.get !== "function") return;
    const engine = desc.get;
    defineProperty(xhrProto, name, {
      __proto__: null, set: desc.set, enumerable: desc.enumerable, configurable: true,
      get: getOwnDescriptor({ get [name]() {
        const view = viewOf(this);
        return view === undefined ? apply(engine, this, []) : get(view);
      } }, name).get,
    });
  };

  xhrMember("open", function open(method, url) {
    forget(this);
    apply(mapDelete, requests, [this]);
    const result = apply(xhrOpen, this, arguments);
    let asked = null;
    try {
      asked = newAsked();
      asked.sync = arguments.length >= 3 && !arguments[2];
      asked.argumentCredentials = (arguments.length > 3 && arguments[3] !== undefined && arguments[3] !== null) ||
        (arguments.length > 4 && arguments[4] !== undefined && arguments[4] !== null);
      asked.method = apply(toUpper, toText(method), []);
      asked.target = gameFile(toText(url));
    } catch (e) {
      asked = null;
    }
    if (asked !== null) apply(mapSet, requests, [this, asked]);
    return result;
  });

  xhrMember("setRequestHeader", function setRequestHeader(name, value) {
    const result = apply(xhrSetHeader, this, arguments);
    const asked = apply(mapGet, requests, [this]);
    if (asked !== undefined && harmlessHeaders[apply(toLower, toText(name), [])] !== true)
      asked.headersHarmless = false;
    return result;
  });

  xhrMember("overrideMimeType", function overrideMimeType(mime) {
    const result = apply(xhrOverride, this, arguments);
    const asked = apply(mapGet, requests, [this]);
    if (asked !== undefined) asked.mimeOverride = true;
    return result;
  });

  const headerLines = (headers) => {
    const names = objectKeys(headers);
    const lower = [];
    for (let i = 0; i < names.length; i++) {
      const line = [apply(toLower, names[i], []), headers[names[i]]];
      defineProperty(lower, i, { __proto__: null, value: line, writable: true, enumerable: true, configurable: true });
    }
    apply(sortList, lower, [(a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)]);
    let text = "";
    for (let i = 0; i < lower.length; i++) text += `${lower[i][0]}: ${lower[i][1]}\r\n`;
    return text;
  };

  const headerNamed = (headers, name) => {
    const wanted = apply(toLower, toText(name), []);
    const names = objectKeys(headers);
    for (let i = 0; i < names.length; i++)
      if (apply(toLower, names[i], []) === wanted) return headers[names[i]];
    return null;
  };

  const decodedText = (buffer) =>
    apply(decode, construct(TextDecoderConstructor, ["utf-8"]), [buffer]);

  const responseOf = (type, buffer, contentType) => {
    if (type === "arraybuffer") return buffer;
    if (type === "blob") return construct(BlobConstructor, [[buffer], { __proto__: null, type: contentType }]);
    const text = decodedText(buffer);
    if (type === "json") {
      try { return jsonParse(text); } catch (e) { return null; }
    }
    return text;
  };

  const invalidState = (message) => construct(DOMExceptionConstructor, [message, "InvalidStateError"]);
  const answered = (view) => view.state >= 2 && !view.aborted;
  xhrGetter("readyState", (view) => view.state);
  xhrGetter("status", (view) => (answered(view) ? view.head.status : 0));
  xhrGetter("statusText", (view) => (answered(view) ? view.head.statusText : ""));
  xhrGetter("responseURL", (view) => (answered(view) ? view.href : ""));
  xhrGetter("response", (view) => {
    if (view.type === "" || view.type === "text") return view.state >= 3 ? view.text : "";
    if (!view.done || view.aborted) return null;
    if (view.response === undefined) view.response = responseOf(view.type, view.buffer, view.contentType);
    return view.response;
  });
  xhrGetter("responseText", (view) => {
    if (view.type !== "" && view.type !== "text") throw invalidState("responseText is only for text");
    return view.state >= 3 ? view.text : "";
  });
  xhrGetter("responseXML", (view) => {
    if (view.type !== "" && view.type !== "document") throw invalidState("responseXML is only for documents");
    return null;
  });
  const engineMember = (name) => xhrProto[name];
  const engineHeader = engineMember("getResponseHeader");
  const engineAllHeaders = engineMember("getAllResponseHeaders");
  const engineAbort = engineMember("abort");
  xhrMember("getResponseHeader", function getResponseHeader(name) {
    const view = viewOf(this);
    if (view === undefined) return apply(engineHeader, this, arguments);
    return answered(view) ? headerNamed(view.head.headers, name) : null;
  });
  xhrMember("getAllResponseHeaders", function getAllResponseHeaders() {
    const view = viewOf(this);
    if (view === undefined) return apply(engineAllHeaders, this, arguments);
    return answered(view) ? headerLines(view.head.headers) : "";
  });
  xhrMember("abort", function abort() {
    const view = viewOf(this);
    if (view === undefined) return apply(engineAbort, this, arguments);
    if (view.done || view.state === 0) {
      view.state = 0;
      return undefined;
    }
    if (view.timer !== null) apply(unschedule, window, [view.timer]);
    view.timer = null;
    view.done = true;
    view.aborted = true;
    view.state = 4;
    view.text = "";
    fire(this, "readystatechange");
    fire(this, "abort", progressOf(0, null));
    fire(this, "loadend", progressOf(0, null));
    view.state = 0;
    return undefined;
  });

  // Takes the request over with the route's answer, read whole now (an
  // XMLHttpRequest holds it all): the events follow as a download's would.
  const answerRequest = (request, found, type) => {
    const head = found.answer.head;
    const buffer = wholeBody(newSource(found.answer));
    const total = apply(bufferLength, buffer, []);
    const length = headerNamed(head.headers, "content-length");
    const view = {
      __proto__: null, state: 1, done: false, aborted: false, response: undefined, text: "", timer: null,
      head, href: found.href, type, buffer, contentType: headerNamed(head.headers, "content-type") || "",
    };
    apply(mapSet, views, [request, view]);
    fire(request, "loadstart", progressOf(0, null));
    view.timer = apply(schedule, window, [() => {
      view.timer = null;
      view.state = 2;
      fire(request, "readystatechange");
      if (view.state !== 2) return;
      // No byte, no LOADING: an empty body goes from headers to done.
      const known = length === null || total === 0 ? null : total;
      if (total > 0) {
        view.state = 3;
        if (type === "" || type === "text") view.text = decodedText(buffer);
        fire(request, "readystatechange");
        if (view.state !== 3) return;
        fire(request, "progress", progressOf(total, known));
        if (view.state !== 3) return;
      }
      view.done = true;
      view.state = 4;
      fire(request, "readystatechange");
      fire(request, "load", progressOf(total, known));
      fire(request, "loadend", progressOf(total, known));
    }, 0]);
  };

  xhrMember("send", function send() {
    const asked = apply(mapGet, requests, [this]);
    const view = viewOf(this);
    if (view !== undefined && view.sent)
      throw invalidState("The object's state must be OPENED.");
    apply(mapDelete, requests, [this]);
    let taken = false;
    if (asked !== undefined) {
      try {
        const type = apply(xhrResponseType, this, []);
        asked.responseType = type;
        let found = refusal(asked) === null ? routed(asked.target) : null;
        if (found !== null && type === "") {
          const contentType = headerNamed(found.answer.head.headers, "content-type") || "";
          if (apply(includes, contentType, ["xml"])) {
            if (found.answer.body !== 0) apply(closeBody, undefined, [found.answer.body]);
            found = null;
          }
        }
        if (found !== null) {
          answerRequest(this, found, type);
          viewOf(this).sent = true;
          taken = true;
        }
      } catch (e) {
        forget(this);
        taken = false;
      }
    }
    if (!taken) return apply(xhrSend, this, arguments);
    return undefined;
  });
})();
