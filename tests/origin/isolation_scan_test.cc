/*
 * Checks how a WebAssembly module is searched for shared memory, and how a whole game folder is
 * judged from that to need isolation or not. Byte builders nest into each other to make small
 * modules: numbers and names go into entries, entries into counted lists, lists into sections,
 * sections into a module. These are then scanned from memory, from plain or compressed files, and
 * as part of a folder. A module that cannot be parsed and one that goes past a bound give
 * different answers, and the folder scan treats them differently: a broken module does not
 * isolate, a reached bound does.
 */
#include "cabinet/origin/isolation_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "compress.h"
#include "temp_root.h"

namespace cabinet::origin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// Tiny modules, built byte by byte.
Bytes leb(std::uint64_t value) {
  // LEB128: seven bits a byte, lowest first, with the top bit set while more follow. 300 becomes
  // 0xac 0x02. The loop runs at least once, so zero still takes one byte.
  Bytes out;
  do {
    unsigned char b = value & 0x7f;
    value >>= 7;
    if (value) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (value);
  return out;
}
Bytes name(const std::string& text) {
  return leb(text.size()) + text;
}
Bytes section(int id, const Bytes& body) {
  // The size is counted from the body, so it is always right here; rows that need a wrong size put
  // the bytes together by hand.
  return Bytes(1, static_cast<char>(id)) + leb(body.size()) + body;
}
Bytes vec(std::initializer_list<Bytes> items) {
  Bytes out = leb(items.size());
  for (const Bytes& item : items) out += item;
  return out;
}
Bytes module(std::initializer_list<Bytes> sections) {
  // The length is given because the literal starts with a NUL and holds more of them.
  Bytes out("\0asm\1\0\0\0", 8);
  for (const Bytes& s : sections) out += s;
  return out;
}
// Limits with flags: 1 a maximum, 2 shared, 4 64-bit.
Bytes limits(int flags) {
  // The smallest size is one page, and the 256-page maximum is written only when its flag is set:
  // flags 3 give 0x03 0x01 0x80 0x02.
  return Bytes(1, static_cast<char>(flags)) + leb(1) + ((flags & 1) ? leb(256) : "");
}
// An import is a module name, a field name, a kind byte and a description that depends on the
// kind. A scanner has to know the layout of each kind to find where the next import starts, which
// is why the builders below cover the others.
Bytes importMemory(int flags) {
  return name("env") + name("memory") + Bytes(1, 2) + limits(flags);
}
Bytes importFunction() {
  return name("env") + name("abort") + Bytes(1, 0) + leb(0);
}
Bytes importTable() {
  return name("env") + name("table") + Bytes(1, 1) + Bytes(1, 0x70) + limits(0);
}
Bytes importGlobal() {
  return name("env") + name("stack") + Bytes(1, 3) + Bytes(1, 0x7f) + Bytes(1, 1);
}
Bytes importTag() {
  return name("env") + name("throw") + Bytes(1, 4) + Bytes(1, 0) + leb(0);
}
// One function type without parameters or results. The zero index in the function import, the tag
// import and the function section refers to it, though some rows leave this section out: the scan
// does not need the index to resolve.
Bytes types() {
  return section(1, vec({Bytes("\x60\0\0", 3)}));
}
Bytes functions() {
  return section(3, vec({leb(0)}));
}
Bytes memories(int flags) {
  return section(5, vec({limits(flags)}));
}
Bytes exportMemory() {
  return section(7, vec({name("memory") + Bytes(1, 2) + leb(0)}));
}
Bytes custom(const std::string& text) {
  return section(0, name("producers") + text);
}

WasmMemory of(const Bytes& bytes, const WasmScanLimits& limits = {}) {
  return wasmMemoryOf({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, limits);
}

// The two differ in the shared flag, 3 against 1. The function import comes first here, so the
// memory is found only by stepping over it.
const Bytes kSharedImport =
    module({types(), section(2, vec({importFunction(), importMemory(3)})), functions()});
const Bytes kUnshared = module({types(), section(2, vec({importMemory(1)})), functions()});

TEST(WasmMemoryOf, Table) {
  struct Case {
    const char* what;
    Bytes bytes;
    WasmMemory expected;
  };
  const WasmMemory Shared = WasmMemory::Shared, Unshared = WasmMemory::Unshared,
                   Malformed = WasmMemory::Malformed;
  // Sections are expected in order, so a global section (6) ends the search before the memory
  // behind it. Cutting 12 bytes from the shared module takes the 4-byte function section, 4 bytes
  // of limits, the kind and the last three letters of "memory", which leaves the import
  // unfinished. Cutting to 10 bytes keeps a section's id and size but none of its body.
  const Case cases[] = {
      {"no sections", module({}), Unshared},
      {"no memory", module({types(), functions()}), Unshared},
      {"an imported memory, not shared", kUnshared, Unshared},
      {"an imported shared memory", kSharedImport, Shared},
      {"a shared memory after every other kind of import",
       module({section(2, vec({importFunction(), importTable(), importGlobal(), importTag(),
                               importMemory(3)}))}),
       Shared},
      {"a defined memory, not shared", module({types(), functions(), memories(1)}), Unshared},
      {"a defined shared memory", module({types(), functions(), memories(3)}), Shared},
      {"a defined memory exported, not shared", module({memories(0), exportMemory()}), Unshared},
      {"a defined shared memory exported", module({memories(3), exportMemory()}), Shared},
      {"a shared 64-bit memory", module({memories(7)}), Shared},
      {"a shared memory after custom sections",
       module({custom("a"), types(), custom("b"), section(2, vec({importMemory(3)}))}), Shared},
      {"a later section ends the search", module({section(6, vec({})), memories(3)}), Unshared},
      {"truncated in its head", Bytes("\0as", 3), Malformed},
      {"truncated in its imports", kSharedImport.substr(0, kSharedImport.size() - 12), Malformed},
      {"truncated in a skipped section", module({types()}).substr(0, 10), Malformed},
      {"another version", Bytes("\0asm\x0d\0\1\0", 8), Malformed},
      {"not a module", Bytes("<!doctype html>"), Malformed},
      {"a section far larger than the module", module({Bytes(1, 0) + leb(0xffffffff) + "x"}),
       Malformed},
      {"a section size longer than 32 bits", module({Bytes(1, 1) + leb(std::uint64_t{1} << 40)}),
       Malformed},
      {"an import section that says less than it holds",
       module({Bytes(1, 2) + leb(2) + vec({importMemory(1)})}), Malformed},
      {"unknown limits", module({section(5, vec({Bytes(1, 9) + leb(1)}))}), Malformed},
      {"an unknown import kind", module({section(2, vec({name("a") + name("b") + Bytes(1, 9)}))}),
       Malformed},
  };
  for (const auto& c : cases) EXPECT_EQ(of(c.bytes), c.expected) << c.what;
}

TEST(WasmMemoryOf, BoundsAnswerTooLarge) {
  // Names are passed over, not read; the imports themselves are read.
  const Bytes longNames = module(
      {section(2, vec({name(std::string(70000, 'a')) + name("m") + Bytes(1, 2) + limits(3)}))});
  EXPECT_EQ(of(longNames, {.bytesRead = 32 * 1024}), WasmMemory::Shared);
  // The list is put together by hand since its length is only known at run time. Each function
  // import takes 12 bytes, so 5000 of them make 60000, past the 32 KiB bound, before the shared
  // memory is reached.
  Bytes imports = leb(5001);
  for (int i = 0; i < 5000; ++i) imports += importFunction();
  const Bytes manyImports = module({section(2, imports + importMemory(3))});
  EXPECT_EQ(of(manyImports, {.bytesRead = 32 * 1024}), WasmMemory::TooLarge);
  EXPECT_EQ(of(manyImports), WasmMemory::Shared);
  // Custom sections count towards the bound as well: the memory is in the fourth section, one more
  // than the three allowed.
  const Bytes manySections = module({custom("1"), custom("2"), custom("3"), memories(3)});
  EXPECT_EQ(of(manySections, {.sections = 3}), WasmMemory::TooLarge);
  EXPECT_EQ(of(manySections), WasmMemory::Shared);
}

// Each test gets a fixture, and so a folder, of its own, which goes away with its files when the
// test ends.
class WasmFiles : public ::testing::Test {
 protected:
  fs::path put(const std::string& relative, const Bytes& bytes) {
    dir.write(dir.root() / relative, bytes);
    return dir.root() / relative;
  }
  TempRoot dir;
};

TEST_F(WasmFiles, SkippedSectionsAreNotRead) {
  // 4 MiB of types before the imports, read past within 1 MiB.
  const Bytes big = module({section(1, Bytes(4 << 20, '\0')), section(2, vec({importMemory(3)}))});
  EXPECT_EQ(wasmMemoryOfFile(put("big.wasm", big), {.bytesRead = 1 << 20}), WasmMemory::Shared);
  // The types section claims 4 MiB but the file ends after one, so passing over a section must
  // still notice that its end is missing.
  EXPECT_EQ(wasmMemoryOfFile(put("cut.wasm", big.substr(0, 1 << 20))), WasmMemory::Malformed);
}

TEST_F(WasmFiles, CompressedModulesAreDecodedAsFarAsNeeded) {
  EXPECT_EQ(wasmMemoryOfFile(put("Build/game.wasm.br", brotliOf(kSharedImport))),
            WasmMemory::Shared);
  EXPECT_EQ(wasmMemoryOfFile(put("Build/game.wasm.gz", gzipOf(kSharedImport))), WasmMemory::Shared);
  EXPECT_EQ(wasmMemoryOfFile(put("Build/plain.wasm.gz", gzipOf(kUnshared))), WasmMemory::Unshared);
  EXPECT_EQ(wasmMemoryOfFile(put("Build/broken.wasm.gz", "not gzip at all")),
            WasmMemory::Malformed);
  // The zeros compress to very little, so it is the decoded size that meets the bound. What a
  // plain file lets the scan skip has to be decoded here to get to the imports.
  const Bytes big = module({section(1, Bytes(4 << 20, '\0')), section(2, vec({importMemory(3)}))});
  EXPECT_EQ(wasmMemoryOfFile(put("Build/big.wasm.gz", gzipOf(big)), {.bytesDecoded = 1 << 20}),
            WasmMemory::TooLarge);
  EXPECT_EQ(wasmMemoryOfFile(put("Build/big2.wasm.gz", gzipOf(big))), WasmMemory::Shared);
}

// One game folder a row: what it holds beside an index.html, and whether it
// is served isolated.
TEST(ScanForIsolation, Table) {
  struct File {
    const char* path;
    Bytes bytes;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    bool isolate;
  };
  // These words count only beside a module: with sum.wasm they isolate although its memory is not
  // shared, while in notes.js alone they do not.
  const Bytes emscriptenThreads =
      "var ENVIRONMENT_IS_PTHREAD = typeof importScripts == 'function';";
  const Case cases[] = {
      {"a plain game", {{"game.js", "start()"}, {"sprites/hero.png", "png"}}, false},
      {"a module without shared memory", {{"Build/game.wasm", kUnshared}}, false},
      {"a module with shared memory", {{"Build/game.wasm", kSharedImport}}, true},
      {"a compressed one", {{"Build/game.wasm.br", brotliOf(kSharedImport)}}, true},
      {"a name in capitals", {{"GAME.WASM", kSharedImport}}, true},
      {"a broken module", {{"game.wasm", "<html>404</html>"}}, false},
      {"a worker beside its program", {{"sum.js", "x"}, {"sum.worker.js", "y"}}, true},
      {"a worker alone", {{"pdf.worker.js", "y"}}, false},
      {"a threaded program beside its module",
       {{"sum.js", emscriptenThreads}, {"sum.wasm", kUnshared}},
       true},
      {"the same words in a script without a module", {{"notes.js", emscriptenThreads}}, false},
      {"Godot's threads enabled", {{"index.html", "const GODOT_THREADS_ENABLED = true;"}}, true},
      {"Godot's threads disabled", {{"index.html", "const GODOT_THREADS_ENABLED = false;"}}, false},
      {"a module in a dot-folder", {{".cache/game.wasm", kSharedImport}}, false},
      {"a dot-named module", {{".game.wasm", kSharedImport}}, false},
      // Known by its first bytes when it is served untyped, whatever its name.
      {"a threaded module named engine.data", {{"engine.data", kSharedImport}}, true},
      {"one with no extension", {{"Build/core", kSharedImport}}, true},
      {"one of an unknown extension", {{"core.rom", kSharedImport}}, true},
      {"a compressed one named engine.data.gz", {{"engine.data.gz", gzipOf(kSharedImport)}}, true},
      {"an unthreaded module named engine.data", {{"engine.data", kUnshared}}, false},
      {"an archive named engine.data", {{"engine.data", "7z\xbc\xaf\x27\x1c"}}, false},
      {"a file shorter than the magic", {{"engine.data", Bytes("\0as", 3)}}, false},
      {"module bytes in a typed file", {{"sprite.png", kSharedImport}}, false},
  };
  for (const auto& c : cases) {
    // A new root for each row keeps one row's files out of the next. The index.html goes in first,
    // so that a row with its own replaces it.
    TempRoot dir;
    dir.write(dir.root() / "index.html", "<!doctype html>");
    for (const File& file : c.files) dir.write(dir.root() / file.path, file.bytes);
    const IsolationNeed need = scanForIsolation(dir.root());
    EXPECT_EQ(need.isolate, c.isolate) << c.what << ": " << need.reason;
  }
}

TEST(ScanForIsolation, BoundsAndLinksIsolate) {
  TempRoot dir;
  dir.write(dir.root() / "index.html", "<!doctype html>");
  dir.write(dir.root() / "a.wasm", kUnshared);
  dir.write(dir.root() / "b.wasm", kUnshared);
  // The same folder passes under the default bounds, so the bound is what turns the next answer.
  EXPECT_FALSE(scanForIsolation(dir.root()).isolate);
  EXPECT_TRUE(scanForIsolation(dir.root(), {.files = 1}).isolate);
  // Untyped files are probed, not opened as modules: they spend no file.
  for (int i = 0; i < 4; ++i) dir.write(dir.root() / ("level" + std::to_string(i) + ".bin"), "x");
  EXPECT_FALSE(scanForIsolation(dir.root(), {.files = 3}).isolate);  // index.html, a, b
  // A negative time has run out before the scan starts.
  EXPECT_TRUE(scanForIsolation(dir.root(), {.time = std::chrono::milliseconds(-1)}).isolate);

  // The file lies four folders down, past a depth of 3 and within 5.
  dir.write(dir.root() / "1/2/3/4/deep.txt", "x");
  EXPECT_TRUE(scanForIsolation(dir.root(), {.depth = 3}).isolate);
  EXPECT_FALSE(scanForIsolation(dir.root(), {.depth = 5}).isolate);

  // Of all that the root holds, only this link leads to a module with shared memory, and that
  // module lies outside the root.
  dir.write(dir.outside() / "game.wasm", kSharedImport);
  fs::create_symlink(dir.outside() / "game.wasm", dir.root() / "linked.wasm");
  EXPECT_TRUE(scanForIsolation(dir.root()).isolate);
}

}  // namespace
}  // namespace cabinet::origin
