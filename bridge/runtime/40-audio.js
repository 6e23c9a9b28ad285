// The page's sound follows the shell into the background, whatever engine
// made it. On the shell's "suspend" every running AudioContext is suspended
// and every playing media element paused; on "resume" exactly those are
// resumed, unless the game has since paused or resumed them itself. The
// events come only from the shell, on a service name no page can listen to.
(() => {
  const NativeAudioContext = window.AudioContext;
  const contextProto = NativeAudioContext && NativeAudioContext.prototype;
  const mediaProto = window.HTMLMediaElement && HTMLMediaElement.prototype;
  const suspendContext = contextProto && contextProto.suspend;
  const resumeContext = contextProto && contextProto.resume;
  const closeContext = contextProto && contextProto.close;
  const playMedia = mediaProto && mediaProto.play;
  const pauseMedia = mediaProto && mediaProto.pause;
  const getter = (proto, name) => {
    for (let p = proto; p; p = Object.getPrototypeOf(p)) {
      const desc = Object.getOwnPropertyDescriptor(p, name);
      if (desc) return desc.get;
    }
    return undefined;
  };
  const contextState = contextProto && getter(contextProto, "state");
  const mediaPaused = mediaProto && getter(mediaProto, "paused");
  const querySelectorAll = Document.prototype.querySelectorAll;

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
  if (contextProto) {
    wrap(contextProto, "suspend", suspendContext, gameDecides);
    wrap(contextProto, "resume", resumeContext, gameDecides);
    wrap(contextProto, "close", closeContext, gameDecides);
  }
  if (mediaProto) {
    wrap(mediaProto, "play", playMedia, (media) => { gameDecides(media); track(media); });
    wrap(mediaProto, "pause", pauseMedia, gameDecides);
  }

  // Contexts are tracked from their constructor; the proxy keeps the
  // constructor's identity for instanceof, subclasses and its prototype.
  const trackConstructor = (name) => {
    const Native = window[name];
    if (typeof Native !== "function") return;
    const Tracked = new Proxy(Native, {
      construct(target, args, newTarget) {
        const context = Reflect.construct(target, args, newTarget);
        track(context);
        return context;
      },
    });
    Object.defineProperty(window, name, { value: Tracked, writable: true, configurable: true });
  };
  trackConstructor("AudioContext");
  trackConstructor("webkitAudioContext");

  // Autoplaying elements of the document never pass play().
  const mediaOfDocument = () => {
    try {
      return querySelectorAll.call(document, "audio, video");
    } catch (_) {
      return [];
    }
  };

  const isRunning = (object) => {
    if (contextProto && object instanceof NativeAudioContext)
      return contextState && contextState.call(object) === "running";
    if (mediaProto && object instanceof HTMLMediaElement)
      return mediaPaused && !mediaPaused.call(object);
    return false;
  };
  const silence = (object) => {
    if (silencedSet.has(object) || !isRunning(object)) return;
    silencedSet.add(object);
    silenced.push(new WeakRef(object));
    try {
      if (object instanceof HTMLMediaElement) pauseMedia.call(object);
      else suspending.set(object, suspendContext.call(object).catch(() => {}));
    } catch (_) {
      // A context closed meanwhile: nothing left to silence.
    }
  };
  const restore = (object) => {
    try {
      if (object instanceof HTMLMediaElement) {
        playMedia.call(object).catch(() => {});
        return;
      }
      // A resume while the suspend is still under way could be overtaken by it.
      const pending = suspending.get(object) || Promise.resolve();
      suspending.delete(object);
      restoring.add(object);
      pending.then(() => {
        if (!restoring.delete(object) || contextState.call(object) !== "suspended") return;
        resumeContext.call(object).catch(() => {});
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
