// The page's own reads of the game's files, answered in its web process.
// fetch() and XMLHttpRequest of a plain same-origin GET of a file are
// answered by the extension's native.readFile, which applies the origin's
// content rules and gives its status, headers and bytes; everything that
// could come out differently goes to the HTTP origin as before: other
// methods, bodies, request headers beyond Accept and Accept-Language, a
// cache mode other than the default, integrity, Request objects, other
// origins, a page a service worker controls (the worker must see its
// fetches), and whatever the origin answers by a redirect. The page's
// script may replace any builtin later: what the route uses is taken here.
(() => {
  const readFile = typeof native.readFile === "function" ? native.readFile : null;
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
  const responseClone = Response.prototype.clone;
  const responseArrayBuffer = Response.prototype.arrayBuffer;
  const responseBody = getter(Response.prototype, "body");
  const bodyUsed = getter(Response.prototype, "bodyUsed");
  const streamLocked = getter(ReadableStream.prototype, "locked");
  const streamGetReader = ReadableStream.prototype.getReader;
  const readerCancel = ReadableStreamDefaultReader.prototype.cancel;
  const typedArrayBuffer = getter(getPrototypeOf(Uint8Array.prototype), "buffer");
  const promiseResolve = Promise.resolve;
  const HeadersConstructor = Headers;
  const headersForEach = Headers.prototype.forEach;
  const RequestConstructor = Request;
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

  // Request headers that change nothing the origin answers.
  const harmlessHeaders = { __proto__: null, "accept": true, "accept-language": true };

  const controlledByWorker = () =>
    workers !== undefined && controllerOf !== undefined && apply(controllerOf, workers, []) !== null;

  const isA = (proto, value) =>
    value !== null && typeof value === "object" && apply(isPrototypeOf, proto, [value]);

  const onlyHarmlessHeaders = (headers) => {
    if (headers === undefined) return true;
    let list;
    try {
      list = construct(HeadersConstructor, [headers]);
    } catch (e) {
      return false;  // the origin's fetch throws the same
    }
    let harmless = true;
    apply(headersForEach, list, [(value, name) => {
      if (harmlessHeaders[name] !== true) harmless = false;
    }]);
    return harmless;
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

  // Answers a read by the route, or null when it is the origin's to answer.
  const routed = (target) => {
    if (controlledByWorker()) return null;
    const answer = readFile(target.path, target.query);
    if (answer === undefined) return null;
    return { __proto__: null, answer, href: target.href };
  };

  // The body as a stream of the route's own: nothing is queued until the
  // page reads (the engine would copy a buffer body whole the moment its
  // stream is asked for). With a signal, a body not read yet ends with the
  // abort, as a download would.
  const bodyStream = (bytes, signal, state) => {
    let onAbort = null;
    return construct(ReadableStreamConstructor, [{
      __proto__: null,
      start(controller) {
        if (signal === null) return;
        onAbort = () => {
          state.aborted = true;
          try { apply(streamError, controller, [apply(signalReason, signal, [])]); } catch (e) {}
        };
        apply(addListener, signal, ["abort", onAbort]);
      },
      pull(controller) {
        if (signal !== null) apply(removeListener, signal, ["abort", onAbort]);
        if (state.aborted) return;
        if (bytes.length > 0) apply(streamEnqueue, controller, [bytes]);
        apply(streamClose, controller, []);
      },
      cancel() {
        if (signal !== null) apply(removeListener, signal, ["abort", onAbort]);
      },
    }, { __proto__: null, highWaterMark: 0 }]);
  };

  const rejected = (reason) => new PromiseConstructor((resolve, reject) => reject(reason));

  // A read of a body the abort ended fails with the signal's reason, as over
  // HTTP, where the engine's own reading of an errored stream says TypeError.
  const readersOf = ["arrayBuffer", "blob", "bytes", "formData", "json", "text"];
  const abortingReaders = (response, signal, state) => {
    for (let i = 0; i < readersOf.length; i++) {
      const name = readersOf[i];
      const read = response[name];
      if (typeof read !== "function") continue;
      defineProperty(response, name, {
        __proto__: null, writable: true, configurable: true,
        value: {
          [name]() {
            if (this === response && state.aborted) return rejected(apply(signalReason, signal, []));
            return apply(read, this, arguments);
          },
        }[name],
      });
    }
  };

  // arrayBuffer() of a body still whole in the route's stream hands over the
  // very buffer the route filled, rather than the engine's copy of it. The
  // stream is cancelled first, which marks the body used: every later read
  // fails as it would. A clone has teed the stream and reads as usual.
  const fastArrayBuffer = (response, stream, bytes) => {
    defineProperty(response, "arrayBuffer", {
      __proto__: null, writable: true, configurable: true,
      value: function arrayBuffer() {
        if (this !== response || apply(bodyUsed, response, []) ||
            apply(responseBody, response, []) !== stream || apply(streamLocked, stream, []))
          return apply(responseArrayBuffer, this, []);
        const cancelled = apply(readerCancel, apply(streamGetReader, stream, []), []);
        defineProperty(cancelled, "constructor", { __proto__: null, value: undefined });
        apply(promiseThen, cancelled, [undefined, () => {}]);
        return apply(promiseResolve, PromiseConstructor, [apply(typedArrayBuffer, bytes, [])]);
      },
    });
  };

  // Every answer is the engine's Response with a prototype of the route's own
  // in front of Response.prototype, which reports it as fetched (url, type)
  // from a record per response: no property is defined on it. A read with
  // no signal and a body of up to a megabyte (nearly every read of a game's
  // files) has the route's bytes as its body, no stream made unless the page
  // asks for one, and arrayBuffer() hands that buffer over whole where the
  // engine would copy it, after which the body reads as used. Larger bodies
  // and reads with a signal have a stream of the route's own.
  const wholeBodyLimit = 1 << 20;
  const records = construct(WeakMapConstructor, []);
  // bytes: the body's Uint8Array while it may still be handed over.
  const remember = (response, href, bytes) => apply(mapSet, records, [response,
    { __proto__: null, href, bytes, handed: false, streamed: false, stream: null }]);
  const recordOf = (value) => (value !== null && typeof value === "object" ? apply(mapGet, records, [value]) : undefined);
  const responseUrl = getter(Response.prototype, "url");
  const responseType = getter(Response.prototype, "type");
  const bodyReaders = ["blob", "bytes", "formData", "json", "text"];
  const usedBodyError = () => construct(TypeErrorConstructor, ["Body is disturbed or locked"]);
  const usedBody = () => rejected(usedBodyError());
  const usedStream = () => {
    const stream = construct(ReadableStreamConstructor, [{ __proto__: null, start(controller) { apply(streamClose, controller, []); } }]);
    apply(streamGetReader, stream, []);
    return stream;
  };
  const routedPrototype = { __proto__: Response.prototype };
  const ownMember = (name, member) => defineProperty(routedPrototype, name,
    { __proto__: null, configurable: true, writable: true, value: member });
  const ownGetter = (name, get) => defineProperty(routedPrototype, name, { __proto__: null, configurable: true, get });
  ownGetter("url", function () {
    const record = recordOf(this);
    return record !== undefined ? record.href : apply(responseUrl, this, []);
  });
  ownGetter("type", function () {
    return recordOf(this) !== undefined ? "basic" : apply(responseType, this, []);
  });
  ownGetter("bodyUsed", function () {
    const record = recordOf(this);
    return (record !== undefined && record.handed) || apply(bodyUsed, this, []);
  });
  ownGetter("body", function () {
    const record = recordOf(this);
    if (record === undefined) return apply(responseBody, this, []);
    if (record.handed) {
      if (record.stream === null) record.stream = usedStream();
      return record.stream;
    }
    record.streamed = true;
    return apply(responseBody, this, []);
  });
  ownMember("arrayBuffer", function arrayBuffer() {
    const record = recordOf(this);
    if (record === undefined) return apply(responseArrayBuffer, this, []);
    if (record.handed) return usedBody();
    if (record.bytes === null || record.streamed || apply(bodyUsed, this, []))
      return apply(responseArrayBuffer, this, []);
    record.handed = true;
    const buffer = apply(typedArrayBuffer, record.bytes, []);
    record.bytes = null;
    return apply(promiseResolve, PromiseConstructor, [buffer]);
  });
  for (let i = 0; i < bodyReaders.length; i++) {
    const name = bodyReaders[i];
    const read = Response.prototype[name];
    if (typeof read !== "function") continue;
    ownMember(name, { [name]() {
      const record = recordOf(this);
      return record !== undefined && record.handed ? usedBody() : apply(read, this, arguments);
    } }[name]);
  }
  ownMember("clone", function clone() {
    const record = recordOf(this);
    if (record === undefined) return apply(responseClone, this, []);
    if (record.handed) throw usedBodyError();
    const copy = apply(responseClone, this, []);
    // The two bodies share the route's bytes now: neither hands them over.
    record.bytes = null;
    setPrototypeOf(copy, routedPrototype);
    remember(copy, record.href, null);
    return copy;
  });
  function RoutedResponse() {}  // only its prototype is used, as the new target
  RoutedResponse.prototype = routedPrototype;

  const makeResponse = (found, signal) => {
    const answer = found.answer;
    const init = { __proto__: null, status: answer.status, statusText: answer.statusText, headers: answer.headers };
    if (signal === null && answer.body.length <= wholeBodyLimit) {
      const response = construct(ResponseConstructor, [answer.body, init], RoutedResponse);
      remember(response, found.href, answer.body);
      return response;
    }
    const state = { __proto__: null, aborted: false };
    const stream = bodyStream(answer.body, signal, state);
    const response = construct(ResponseConstructor, [stream, init], RoutedResponse);
    remember(response, found.href, null);
    fastArrayBuffer(response, stream, answer.body);
    if (signal !== null) abortingReaders(response, signal, state);
    return response;
  };

  // What the route needs of fetch's arguments, or null to leave it to the origin.
  const fetchPlan = (input, options) => {
    if (isA(RequestConstructor.prototype, input)) return null;
    if (options !== undefined && options !== null && typeof options !== "object") return null;
    let signal = null;
    if (options !== undefined && options !== null) {
      const method = options.method;
      if (method !== undefined && apply(toUpper, toText(method), []) !== "GET") return null;
      if (options.body !== undefined && options.body !== null) return null;
      const cache = options.cache;
      if (cache !== undefined && cache !== "default") return null;
      const integrity = options.integrity;
      if (integrity !== undefined && integrity !== "") return null;
      if (options.window !== undefined || options.referrer !== undefined) return null;
      const mode = options.mode;
      if (mode !== undefined && mode !== "cors" && mode !== "same-origin" && mode !== "no-cors")
        return null;
      if (!onlyHarmlessHeaders(options.headers)) return null;
      const given = options.signal;
      if (given !== undefined && given !== null) {
        if (!isA(AbortSignalConstructor.prototype, given)) return null;
        signal = given;
      }
    }
    const target = gameFile(isA(URLPrototype, input) ? apply(urlHref, input, []) : toText(input));
    if (target === null) return null;
    return { __proto__: null, target, signal };
  };

  const routedFetch = function fetch(input) {
    const options = arguments.length > 1 ? arguments[1] : undefined;
    let plan;
    try {
      plan = fetchPlan(input, options);
    } catch (e) {
      plan = null;
    }
    if (plan === null) return apply(pageFetch, this, arguments);
    const thisValue = this;
    const args = arguments;
    const signal = plan.signal;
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
        let found = null;
        try {
          found = routed(plan.target);
        } catch (e) {
          found = null;
        }
        if (found === null) {
          resolve(apply(pageFetch, thisValue, args));
          return;
        }
        resolve(makeResponse(found, signal));
      });
    });
  };
  defineProperty(window, "fetch", {
    __proto__: null, value: routedFetch, writable: true, configurable: true, enumerable: true,
  });

  // XMLHttpRequest: an asynchronous GET, with no headers beyond the harmless
  // ones, no credentials in its URL, no overrideMimeType, and a responseType
  // of "", "text", "json", "arraybuffer" or "blob", is answered by the route.
  // The request object then reports the answer as its own: readyState,
  // status, headers and response, and the events a download fires, in the
  // same order (loadstart in send(), then readystatechange to 2, 3 and 4,
  // progress, load, loadend). Anything else, and an answer of an XML type
  // with responseType "" (the origin's response would parse it), is sent.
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
  const includes = String.prototype.includes;
  const sortList = Array.prototype.sort;
  const deleteProperty = Reflect.deleteProperty;
  const answeredTypes = { __proto__: null, "": true, "text": true, "json": true, "arraybuffer": true, "blob": true };
  const requests = construct(WeakMapConstructor, []);  // request -> what open() and setRequestHeader() asked
  const shadowed = ["readyState", "status", "statusText", "responseURL", "response", "responseText",
    "responseXML", "getResponseHeader", "getAllResponseHeaders", "abort"];

  const fire = (target, type, progress) => {
    const event = progress === undefined
      ? construct(EventConstructor, [type])
      : construct(ProgressEventConstructor, [type, progress]);
    apply(dispatch, target, [event]);
  };
  const progressOf = (loaded, total) =>
    ({ __proto__: null, lengthComputable: total !== null, loaded, total: total === null ? 0 : total });

  const forget = (request) => {
    const asked = apply(mapGet, requests, [request]);
    if (asked !== undefined && asked.timer !== null) apply(unschedule, window, [asked.timer]);
    for (let i = 0; i < shadowed.length; i++) apply(deleteProperty, Reflect, [request, shadowed[i]]);
  };

  defineProperty(xhrProto, "open", { __proto__: null, writable: true, configurable: true, enumerable: true,
    value: function open(method, url) {
      forget(this);
      apply(mapDelete, requests, [this]);
      const result = apply(xhrOpen, this, arguments);
      let plan = null;
      try {
        const async = arguments.length < 3 || !!arguments[2];
        const credentials = (arguments.length > 3 && arguments[3] !== undefined && arguments[3] !== null) ||
          (arguments.length > 4 && arguments[4] !== undefined && arguments[4] !== null);
        if (async && !credentials && apply(toUpper, toText(method), []) === "GET") {
          const target = gameFile(toText(url));
          if (target !== null) plan = { __proto__: null, target, timer: null, sent: false };
        }
      } catch (e) {
        plan = null;
      }
      if (plan !== null) apply(mapSet, requests, [this, plan]);
      return result;
    } });

  defineProperty(xhrProto, "setRequestHeader", { __proto__: null, writable: true, configurable: true, enumerable: true,
    value: function setRequestHeader(name, value) {
      const result = apply(xhrSetHeader, this, arguments);
      if (harmlessHeaders[apply(toLower, toText(name), [])] !== true) apply(mapDelete, requests, [this]);
      return result;
    } });

  defineProperty(xhrProto, "overrideMimeType", { __proto__: null, writable: true, configurable: true, enumerable: true,
    value: function overrideMimeType(mime) {
      const result = apply(xhrOverride, this, arguments);
      apply(mapDelete, requests, [this]);
      return result;
    } });

  const headerLines = (headers) => {
    const names = objectKeys(headers);
    const lower = [];
    for (let i = 0; i < names.length; i++) lower[i] = [apply(toLower, names[i], []), headers[names[i]]];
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

  const decodedText = (bytes) =>
    apply(decode, construct(TextDecoderConstructor, ["utf-8"]), [bytes]);

  const responseOf = (type, bytes, contentType) => {
    if (type === "arraybuffer") return apply(typedArrayBuffer, bytes, []);
    if (type === "blob") return construct(BlobConstructor, [[bytes], { __proto__: null, type: contentType }]);
    const text = decodedText(bytes);
    if (type === "json") {
      try { return jsonParse(text); } catch (e) { return null; }
    }
    return text;
  };

  // Takes the request over with the route's answer: what it reports is
  // shadowed on the instance, and the events follow as a download's would.
  const answerRequest = (request, asked, found) => {
    const answer = found.answer;
    const headers = answer.headers;
    const type = apply(xhrResponseType, request, []);
    const contentType = headerNamed(headers, "content-type") || "";
    const total = answer.body.length;
    const length = headerNamed(headers, "content-length");
    const view = { __proto__: null, state: 1, done: false, aborted: false, response: undefined };
    const own = (name, get) => defineProperty(request, name, { __proto__: null, get, configurable: true });
    const ownValue = (name, value) => defineProperty(request, name,
      { __proto__: null, value, configurable: true, writable: true });
    own("readyState", () => view.state);
    const answered = () => view.state >= 2 && !view.aborted;
    own("status", () => (answered() ? answer.status : 0));
    own("statusText", () => (answered() ? answer.statusText : ""));
    own("responseURL", () => (answered() ? found.href : ""));
    own("response", () => {
      if (type === "" || type === "text") return view.state >= 3 ? view.text : "";
      if (!view.done) return null;
      if (view.response === undefined) view.response = responseOf(type, answer.body, contentType);
      return view.response;
    });
    own("responseText", () => {
      if (type !== "" && type !== "text")
        throw construct(DOMExceptionConstructor, ["responseText is only for text", "InvalidStateError"]);
      return view.state >= 3 ? view.text : "";
    });
    own("responseXML", () => {
      if (type !== "" && type !== "document")
        throw construct(DOMExceptionConstructor, ["responseXML is only for documents", "InvalidStateError"]);
      return null;
    });
    ownValue("getResponseHeader", function getResponseHeader(name) {
      return answered() ? headerNamed(headers, name) : null;
    });
    ownValue("getAllResponseHeaders", function getAllResponseHeaders() {
      return answered() ? headerLines(headers) : "";
    });
    ownValue("abort", function abort() {
      if (view.done || view.state === 0) {
        view.state = 0;
        return;
      }
      if (asked.timer !== null) apply(unschedule, window, [asked.timer]);
      asked.timer = null;
      view.done = true;
      view.aborted = true;
      view.state = 4;
      view.text = "";
      fire(request, "readystatechange");
      fire(request, "abort", progressOf(0, null));
      fire(request, "loadend", progressOf(0, null));
      view.state = 0;
    });
    view.text = "";
    fire(request, "loadstart", progressOf(0, null));
    asked.timer = apply(schedule, window, [() => {
      asked.timer = null;
      view.state = 2;
      fire(request, "readystatechange");
      if (view.state !== 2) return;
      // No byte, no LOADING: an empty body goes from headers to done.
      const known = length === null || total === 0 ? null : total;
      if (total > 0) {
        view.state = 3;
        if (type === "" || type === "text") view.text = decodedText(answer.body);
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

  defineProperty(xhrProto, "send", { __proto__: null, writable: true, configurable: true, enumerable: true,
    value: function send() {
      const asked = apply(mapGet, requests, [this]);
      if (asked !== undefined && asked.sent)
        throw construct(DOMExceptionConstructor, ["The object's state must be OPENED.", "InvalidStateError"]);
      apply(mapDelete, requests, [this]);
      let found = null;
      if (asked !== undefined) {
        try {
          const type = apply(xhrResponseType, this, []);
          if (answeredTypes[type] === true) found = routed(asked.target);
          if (found !== null && type === "") {
            const contentType = headerNamed(found.answer.headers, "content-type") || "";
            if (apply(includes, contentType, ["xml"])) found = null;
          }
        } catch (e) {
          found = null;
        }
      }
      if (found === null) return apply(xhrSend, this, arguments);
      answerRequest(this, asked, found);
      asked.sent = true;
      apply(mapSet, requests, [this, asked]);
      return undefined;
    } });
})();
