#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace cabinet::origin {

// What a WebAssembly module's memories are, read from its start up to its
// memory section (the type, function and table sections are skipped, not
// read; nothing after the memory section is).
enum class WasmMemory {
  Shared,     // a memory imported or defined shared (so also one exported shared)
  Unshared,   // none shared
  Malformed,  // not a module that could be instantiated: it needs nothing
  TooLarge,   // the bounds were met before the answer
};

struct WasmScanLimits {
  std::uint64_t bytesRead = 1 << 20;      // read, skipped sections not counted
  std::uint64_t bytesDecoded = 32 << 20;  // of a compressed module, skipped ones counted
  unsigned sections = 1000;
};

WasmMemory wasmMemoryOf(std::span<const unsigned char> module, const WasmScanLimits& limits = {});

// The same for a file: plain ".wasm", or ".wasm.gz" / ".wasm.br" decoded
// from their start as far as the answer needs.
WasmMemory wasmMemoryOfFile(const std::filesystem::path& path, const WasmScanLimits& limits = {});

struct IsolationScanLimits {
  unsigned depth = 8;   // folders below the root
  unsigned files = 64;  // files read as modules or scripts
  std::uint64_t bytes = 16 << 20;
  // What decides for a folder of very many names (20,000 take some 7 ms);
  // the four bytes read of an untyped file count against nothing else.
  std::chrono::milliseconds time{250};
  WasmScanLimits module = {};
};

// Whether a game needs cross-origin isolation, and why.
struct IsolationNeed {
  bool isolate = true;
  std::string reason;  // names the file that decided it, or the bound met
};

// Looks through the game's folder, as the server would serve it (dot-names
// and links left out), for what needs shared memory:
// - a ".wasm" (also ".wasm.gz", ".wasm.br") module with a shared memory, and
//   one of any name served untyped ("engine.data", "core.bin", no extension),
//   known by its first four bytes (a compressed one by its decoded ones);
// - a pthread worker script beside its program, "NAME.worker.js" next to
//   "NAME.js" (Emscripten's threaded builds, Godot 3's);
// - "ENVIRONMENT_IS_PTHREAD" in the first 64 KiB of "NAME.js" beside a
//   "NAME.wasm" (Emscripten's threaded program, which names it from its
//   first lines on; an unthreaded one never does);
// - "GODOT_THREADS_ENABLED = true" in the first 64 KiB of the root's
//   index.html (Godot 4's threaded export).
// Isolated when one is found, and when a bound is met first (as every game
// was before the scan); not isolated otherwise.
IsolationNeed scanForIsolation(const std::filesystem::path& webRoot,
                               const IsolationScanLimits& limits = {});

}  // namespace cabinet::origin
