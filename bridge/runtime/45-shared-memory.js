// A page served without cross-origin isolation has no shared memory. One that
// reaches for it (reads SharedArrayBuffer, makes a shared WebAssembly.Memory)
// is told to the shell, which starts the game again isolated. Watched only
// where the shell asks for it and the engine defines no SharedArrayBuffer;
// until the page is loaded again it sees what it would without the watch:
// SharedArrayBuffer reads undefined and Memory makes what the engine makes.
if (init.watchSharedMemory === true && !hasOwn(globalThis, "SharedArrayBuffer")) {
  const global = globalThis;
  const construct = Reflect.construct;
  const ProxyConstructor = Proxy;
  const reachedText = `${messageHead},"type":"shared-memory"}`;
  let told = false;
  const reached = () => {
    if (told) return;
    told = true;
    const ignore = () => {};
    try {
      whenSettled(postToHost(reachedText), ignore, ignore);
    } catch (_) {
      // The page goes on as it would without the watch.
    }
  };

  // The engine's own SharedArrayBuffer, when it has one, is writable,
  // configurable and not enumerable: so is this. An assignment puts a plain
  // value in its place, as it would on an absent global.
  const accessors = {
    get SharedArrayBuffer() {
      reached();
      return undefined;
    },
    set SharedArrayBuffer(value) {
      defineProperty(global, "SharedArrayBuffer",
        { __proto__: null, value, writable: true, enumerable: true, configurable: true });
    },
  };
  const watched = Object.getOwnPropertyDescriptor(accessors, "SharedArrayBuffer");
  defineProperty(global, "SharedArrayBuffer",
    { __proto__: null, get: watched.get, set: watched.set, enumerable: false, configurable: true });

  const wasm = global.WebAssembly;
  const NativeMemory = wasm ? wasm.Memory : undefined;
  if (typeof NativeMemory === "function") {
    const traps = {
      __proto__: null,
      construct(target, args, newTarget) {
        const descriptor = args.length > 0 ? args[0] : undefined;
        try {
          if (descriptor !== null && typeof descriptor === "object" && descriptor.shared) reached();
        } catch (_) {
          // The engine reads it too, and throws what it throws.
        }
        return construct(target, args, newTarget);
      },
    };
    const Memory = new ProxyConstructor(NativeMemory, traps);
    defineProperty(wasm, "Memory",
      { __proto__: null, value: Memory, writable: true, enumerable: false, configurable: true });
    defineProperty(NativeMemory.prototype, "constructor",
      { __proto__: null, value: Memory, writable: true, enumerable: false, configurable: true });
  }
}
