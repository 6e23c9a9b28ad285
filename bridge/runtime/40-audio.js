// The page's sound follows the shell into the background, whatever engine
// made it. On the shell's "suspend" every running AudioContext is suspended
// and every playing media element paused; on "resume" exactly those are
// resumed, unless the game has since paused or resumed them itself. The
// events come only from the shell, on a service name no page can listen to.
(() => {
  const nativeAudioContext = window.AudioContext;
  const mediaProto = window.HTMLMediaElement && HTMLMediaElement.prototype;
  const playMedia = mediaProto && mediaProto.play;
  const pauseMedia = mediaProto && mediaProto.pause;
  const getter = (proto, name) => {
    for (let p = proto; p; p = Object.getPrototypeOf(p)) {
      const desc = Object.getOwnPropertyDescriptor(p, name);
      if (desc) return desc.get;
    }
    return undefined;
  };
  const mediaPaused = mediaProto && getter(mediaProto, "paused");
  const querySelectorAll = Document.prototype.querySelectorAll;
  const elementQuery = Element.prototype.querySelectorAll;
  const fragmentQuery = DocumentFragment.prototype.querySelectorAll;

  // Everything that may sound, held weakly: a game's dropped sounds go.
  const tracked = [];
  const known = new WeakSet();
  let pruneAt = 64;
  const track = (object) => {
    if (known.has(object)) return;
    known.add(object);
    tracked.push(new WeakRef(object));
    if (tracked.length >= pruneAt) {
      prune();
      pruneAt = Math.max(64, tracked.length * 2);
    }
  };
  const prune = () => {
    let kept = 0;
    for (const ref of tracked) if (ref.deref() !== undefined) tracked[kept++] = ref;
    tracked.length = kept;
  };

  // What the shell silenced and has not given back yet.
  let silenced = [];
  let silencedSet = new WeakSet();
  const suspending = new WeakMap();  // context -> its suspend() under way
  const restoring = new WeakSet();  // contexts whose resume waits on that
  const gameDecides = (object) => {
    silencedSet.delete(object);
    restoring.delete(object);
  };

  // The game's own pause, play, suspend or resume wins over the shell's.
  const wrap = (proto, name, native, before) => {
    if (typeof native !== "function") return;
    const wrapped = {
      [name](...args) {
        before(this);
        return native.apply(this, args);
      },
    }[name];
    Object.defineProperty(proto, name, { value: wrapped, writable: true, configurable: true });
  };
  if (mediaProto) {
    wrap(mediaProto, "play", playMedia, (media) => { gameDecides(media); track(media); });
    wrap(mediaProto, "pause", pauseMedia, gameDecides);
  }

  // Contexts are tracked from their constructor; the proxy keeps the
  // constructor's identity for instanceof, subclasses and its prototype. Each
  // kind is driven by its own prototype's methods: a prefixed context need
  // not be an AudioContext.
  const contextKinds = new WeakMap();  // context -> its kind's native methods
  const trackConstructor = (name) => {
    const Native = window[name];
    if (typeof Native !== "function" || !Native.prototype) return;
    const proto = Native.prototype;
    const kind = {
      suspend: proto.suspend,
      resume: proto.resume,
      state: getter(proto, "state"),
    };
    if (typeof kind.suspend !== "function" || typeof kind.resume !== "function" || !kind.state)
      return;
    wrap(proto, "suspend", kind.suspend, gameDecides);
    wrap(proto, "resume", kind.resume, gameDecides);
    wrap(proto, "close", proto.close, gameDecides);
    const Tracked = new Proxy(Native, {
      construct(target, args, newTarget) {
        const context = Reflect.construct(target, args, newTarget);
        contextKinds.set(context, kind);
        track(context);
        return context;
      },
    });
    Object.defineProperty(window, name, { value: Tracked, writable: true, configurable: true });
  };
  const prefixed = window.webkitAudioContext;
  trackConstructor("AudioContext");
  // An alias of AudioContext is tracked as that already.
  if (prefixed !== nativeAudioContext) trackConstructor("webkitAudioContext");

  // Elements are tracked when they are made, so that one started by autoplay
  // outside the document (which never passes play()) is found too; one the
  // parser made is caught when it starts, while it is in the document.
  const isMedia = (node) => mediaProto && node instanceof HTMLMediaElement;
  const trackMade = (node) => {
    if (isMedia(node)) track(node);
    else if (node instanceof Element)
      for (const element of elementQuery.call(node, "audio, video")) track(element);
    else if (node instanceof DocumentFragment)
      for (const element of fragmentQuery.call(node, "audio, video")) track(element);
    return node;
  };
  const wrapMaker = (proto, name) => {
    const native = proto && proto[name];
    if (typeof native !== "function") return;
    const wrapped = {
      [name](...args) {
        return trackMade(native.apply(this, args));
      },
    }[name];
    Object.defineProperty(proto, name, { value: wrapped, writable: true, configurable: true });
  };
  wrapMaker(Document.prototype, "createElement");
  wrapMaker(Document.prototype, "createElementNS");
  wrapMaker(Document.prototype, "importNode");
  wrapMaker(Node.prototype, "cloneNode");
  // Markup parsed into a tree outside the document.
  // `nodesOf` names, before the change, the nodes to search after it.
  const trackAfter = (proto, name, nodesOf) => {
    const desc = proto && Object.getOwnPropertyDescriptor(proto, name);
    if (!desc) return;
    const trackIn = (nodes) => {
      for (const node of nodes) if (node) trackMade(node);
    };
    if (typeof desc.set === "function") {
      const set = desc.set;
      Object.defineProperty(proto, name, {
        ...desc,
        set(value) {
          const nodes = nodesOf(this);
          set.call(this, value);
          trackIn(nodes);
        },
      });
    } else if (typeof desc.value === "function") {
      const native = desc.value;
      const wrapped = {
        [name](...args) {
          const nodes = nodesOf(this);
          const result = native.apply(this, args);
          trackIn(nodes);
          if (result instanceof Node) trackMade(result);
          return result;
        },
      }[name];
      Object.defineProperty(proto, name, { ...desc, value: wrapped });
    }
  };
  const itself = (node) => [node];
  const withParent = (node) => [node, node.parentNode];
  trackAfter(Element.prototype, "innerHTML", itself);
  trackAfter(Element.prototype, "setHTMLUnsafe", itself);
  trackAfter(Element.prototype, "insertAdjacentHTML", withParent);
  trackAfter(Element.prototype, "outerHTML", (node) => [node.parentNode]);
  trackAfter(window.ShadowRoot && ShadowRoot.prototype, "innerHTML", itself);
  trackAfter(window.Range && Range.prototype, "createContextualFragment", () => []);
  if (typeof window.Audio === "function") {
    const TrackedAudio = new Proxy(window.Audio, {
      construct(target, args, newTarget) {
        return trackMade(Reflect.construct(target, args, newTarget));
      },
    });
    Object.defineProperty(window, "Audio", { value: TrackedAudio, writable: true, configurable: true });
  }
  // Registered before any page script: nothing the page adds runs first.
  window.addEventListener("play", (event) => { if (isMedia(event.target)) track(event.target); },
                          true);

  // Autoplaying elements of the document never pass play().
  const mediaOfDocument = () => {
    try {
      return querySelectorAll.call(document, "audio, video");
    } catch (_) {
      return [];
    }
  };

  const isRunning = (object) => {
    const kind = contextKinds.get(object);
    if (kind) return kind.state.call(object) === "running";
    if (isMedia(object)) return mediaPaused && !mediaPaused.call(object);
    return false;
  };
  const silence = (object) => {
    if (silencedSet.has(object) || !isRunning(object)) return;
    silencedSet.add(object);
    silenced.push(new WeakRef(object));
    try {
      if (isMedia(object)) pauseMedia.call(object);
      else suspending.set(object, contextKinds.get(object).suspend.call(object).catch(() => {}));
    } catch (_) {
      // A context closed meanwhile: nothing left to silence.
    }
  };
  const restore = (object) => {
    try {
      if (isMedia(object)) {
        playMedia.call(object).catch(() => {});
        return;
      }
      const kind = contextKinds.get(object);
      // A resume while the suspend is still under way could be overtaken by it.
      const pending = suspending.get(object) || Promise.resolve();
      suspending.delete(object);
      restoring.add(object);
      pending.then(() => {
        if (!restoring.delete(object) || kind.state.call(object) !== "suspended") return;
        kind.resume.call(object).catch(() => {});
      });
    } catch (_) {
      // Gone meanwhile.
    }
  };

  // Repeated suspends add what has started since; a resume gives back all.
  const suspend = () => {
    prune();
    for (const element of mediaOfDocument()) track(element);
    for (const ref of tracked) {
      const object = ref.deref();
      if (object !== undefined) silence(object);
    }
  };
  const resume = () => {
    const given = silenced;
    const still = silencedSet;
    silenced = [];
    silencedSet = new WeakSet();
    for (const ref of given) {
      const object = ref.deref();
      if (object !== undefined && still.has(object)) restore(object);
    }
  };

  addListener("#media", "suspend", suspend);
  addListener("#media", "resume", resume);
})();
