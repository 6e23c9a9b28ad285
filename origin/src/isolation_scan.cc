/*
 * Decides whether a web game needs cross-origin isolation, which browsers require for shared
 * memory. scanForIsolation walks the folder with a stack of open descriptors and stops at the
 * first sign of threads, returning the reason as text. WebAssembly modules are parsed by
 * ModuleReader, which pulls bytes from a ModuleSource over memory, a plain file or a compressed
 * one, and reads no further than the memories. Scripts and the root page are only searched for
 * known markers. Meeting one of the scan's bounds counts as needing isolation, so an unfinished
 * scan never answers no.
 */
#include "cabinet/origin/isolation_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "cabinet/base/unique_fd.h"
#include "cabinet/origin/content_encoding.h"
#include "cabinet/origin/mime_type.h"

namespace cabinet::origin {
namespace {

using Clock = std::chrono::steady_clock;

// Where a module's bytes come from, in order.
class ModuleSource {
 public:
  virtual ~ModuleSource() = default;
  // Up to `size` next bytes; 0 at the end or on a failure.
  virtual std::size_t read(unsigned char* into, std::size_t size) = 0;
  // Passes over the next `size` bytes; false when there are not so many.
  virtual bool skip(std::uint64_t size) = 0;
  // Beyond the bounds for bytes passed over.
  virtual bool spent() const { return false; }
};

// Borrows the bytes, which must outlive it. at_ never passes the end, so the subtractions below
// cannot wrap.
class MemorySource final : public ModuleSource {
 public:
  explicit MemorySource(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  std::size_t read(unsigned char* into, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(into, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  bool skip(std::uint64_t size) override {
    // Compared with what remains rather than by adding to at_, which a huge declared section size
    // could overflow.
    if (size > bytes_.size() - at_) return false;
    at_ += static_cast<std::size_t>(size);
    return true;
  }

 private:
  std::span<const unsigned char> bytes_;
  std::size_t at_ = 0;
};

// A plain file: sections passed over are never read.
class FileSource final : public ModuleSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::size_t read(unsigned char* into, std::size_t size) override {
    for (;;) {
      // Reads at an explicit offset, so skip() costs no system call: it just moves at_.
      const ssize_t n = ::pread(fd_, into, size, static_cast<off_t>(at_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 0;
      at_ += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
  }
  bool skip(std::uint64_t size) override {
    // at_ can pass size_ if the file grew after it was measured; the min keeps the remainder at 0
    // instead of wrapping.
    if (size > size_ - std::min(at_, size_)) return false;
    at_ += size;
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
  std::uint64_t at_ = 0;
};

// A compressed file, decoded from its start: what is passed over is decoded
// too, and counted against the bound.
class DecodedSource final : public ModuleSource {
 public:
  // Borrows the descriptor and reads from its current position, so it needs a freshly opened file
  // that stays open as long as this object.
  DecodedSource(int fd, ContentEncoding encoding, std::uint64_t maxDecoded)
      : fd_(fd), decoder_(StreamDecoder::create(encoding)), maxDecoded_(maxDecoded) {}
  std::size_t read(unsigned char* into, std::size_t size) override {
    if (pending_.size() == at_ && !refill()) return 0;
    const std::size_t n = std::min(size, pending_.size() - at_);
    std::memcpy(into, pending_.data() + at_, n);
    at_ += n;
    return n;
  }
  bool skip(std::uint64_t size) override {
    while (size > 0) {
      if (pending_.size() == at_ && !refill()) return false;
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(size, pending_.size() - at_));
      at_ += n;
      size -= n;
    }
    return true;
  }
  // The bound is tested only before another refill, so the piece that crosses it can still be
  // used, and decoding overshoots by at most that piece.
  bool spent() const override { return decoded_ > maxDecoded_; }

 private:
  bool refill() {
    // Without a decoder, after its finish or beyond the bound the source simply looks ended;
    // spent() lets the reader tell the last case from a real end.
    if (!decoder_ || finished_ || spent()) return false;
    at_ = 0;
    for (;;) {
      switch (decoder_->decode(pending_, kPiece)) {
        case StreamDecoder::Status::Produced:
          decoded_ += pending_.size();
          return !pending_.empty();
        case StreamDecoder::Status::Finished:
          finished_ = true;
          decoded_ += pending_.size();
          return !pending_.empty();
        case StreamDecoder::Status::Corrupt:
          pending_.clear();
          return false;
        case StreamDecoder::Status::NeedsInput: {
          input_.resize(kPiece);
          ssize_t n;
          do n = ::read(fd_, input_.data(), input_.size());
          while (n < 0 && errno == EINTR);
          if (n < 0) return false;
          // An empty read is passed on as the end of input, so the decoder can finish or report a
          // stream cut short instead of asking again.
          decoder_->supply(
              {reinterpret_cast<const unsigned char*>(input_.data()), static_cast<std::size_t>(n)},
              n == 0);
          break;
        }
      }
    }
  }

  static constexpr std::size_t kPiece = 64 * 1024;
  int fd_;
  std::unique_ptr<StreamDecoder> decoder_;
  std::uint64_t maxDecoded_;
  std::uint64_t decoded_ = 0;
  bool finished_ = false;
  std::string pending_;  // decoded, from at_ on not yet taken
  std::size_t at_ = 0;
  std::string input_;
};

// The module's sections, read as far as the memories are known.
class ModuleReader {
 public:
  // Keeps references to both arguments, so they must outlive the reader; the callers below run it
  // as a temporary within one expression.
  ModuleReader(ModuleSource& source, const WasmScanLimits& limits)
      : source_(source), limits_(limits) {}

  WasmMemory run() {
    // The magic "\0asm" and then version 1 as a little-endian 32-bit number. A module with any
    // other version counts as Malformed.
    static constexpr unsigned char kHead[] = {0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00};
    for (unsigned char expected : kHead) {
      unsigned char got;
      if (!byte(got) || got != expected) return fault();
    }
    for (unsigned sections = 0;; ++sections) {
      // Bounds modules made of countless tiny sections. With a limit of 3, three sections are
      // handled and the fourth turn gives TooLarge before an id is read.
      if (sections >= limits_.sections) return WasmMemory::TooLarge;
      unsigned char id;
      // Only here, between sections, is running out of bytes a proper end; anywhere inside a
      // section it is a fault.
      if (!byte(id)) return over_ ? WasmMemory::TooLarge : WasmMemory::Unshared;  // the end
      std::uint64_t size;
      if (!leb(size, 32)) return fault();
      switch (id) {
        case 0:  // custom: anywhere, passed over
        case 1:  // types
        case 3:  // functions
        case 4:  // tables
          if (!pass(size)) return fault();
          break;
        case 2:    // imports
        case 5: {  // memories
          // Where the section must end by its declared size, taken before its entries advance
          // consumed_.
          const std::uint64_t end = consumed_ + size;
          bool shared = false;
          if (!(id == 2 ? imports(shared) : memories(shared))) return fault();
          // Must precede the size check: a shared memory ends the parsing early, leaving consumed_
          // short of the section's end.
          if (shared) return WasmMemory::Shared;
          if (consumed_ != end) return fault();
          // A memory is either imported (section 2) or defined (section 5), and imports come
          // first, so after this section the answer is settled.
          if (id == 5) return WasmMemory::Unshared;
          break;
        }
        default:  // every later section comes after the memories
          return WasmMemory::Unshared;
      }
    }
  }

 private:
  // A read that failed on a bound says nothing about the module's form, so it is reported as
  // TooLarge and not as Malformed.
  WasmMemory fault() const { return over_ ? WasmMemory::TooLarge : WasmMemory::Malformed; }

  bool byte(unsigned char& out) {
    if (at_ == buffer_.size()) {
      // Tested only when the window is empty, so reading can pass the bound by up to one window:
      // with a bound of 20000, two full reads of 16384 are made and the third is refused.
      if (read_ >= limits_.bytesRead) {
        over_ = true;
        return false;
      }
      buffer_.resize(kWindow);
      const std::size_t n = source_.read(buffer_.data(), buffer_.size());
      buffer_.resize(n);
      at_ = 0;
      read_ += n;
      if (n == 0) {
        over_ = source_.spent();
        return false;
      }
    }
    out = buffer_[at_++];
    ++consumed_;
    return true;
  }

  // Uses up the buffered bytes first, then skips the rest at the source: to pass 100 bytes with 30
  // held, the source skips 70. The emptied window makes the next byte() read from the new place.
  bool pass(std::uint64_t size) {
    const std::size_t held = buffer_.size() - at_;
    if (size <= held) {
      at_ += static_cast<std::size_t>(size);
      consumed_ += size;
      return true;
    }
    at_ = buffer_.size();
    if (!source_.skip(size - held)) {
      over_ = source_.spent();
      return false;
    }
    consumed_ += size;
    return true;
  }

  // Decodes an unsigned LEB128 number: 7 bits a byte, lowest first, with the top bit set while
  // more follow. The bytes 0x80 0x02 give 0 + (2 << 7) = 256.
  bool leb(std::uint64_t& out, unsigned bits) {
    out = 0;
    for (unsigned shift = 0; shift < bits + 7; shift += 7) {
      unsigned char b;
      if (!byte(b)) return false;
      out |= std::uint64_t{b & 0x7fu} << shift;
      if (!(b & 0x80)) return true;
    }
    return false;  // longer than the type allows
  }

  bool name() {
    std::uint64_t size;
    return leb(size, 32) && pass(size);
  }

  // Flags: bit 0 a maximum, bit 1 shared, bit 2 64-bit indices.
  bool limits(bool& shared) {
    unsigned char flags;
    std::uint64_t value;
    // Flags of 3 mean a 32-bit memory with a maximum that is shared. A higher bit is refused,
    // because the layout of what follows would be unknown.
    if (!byte(flags) || flags > 7) return false;
    const unsigned bits = (flags & 4) ? 64 : 32;
    // The minimum and maximum are read only to move past them; their values do not matter here.
    if (!leb(value, bits)) return false;
    if ((flags & 1) && !leb(value, bits)) return false;
    // Only ever turned on, so a later unshared memory cannot hide an earlier shared one.
    shared = shared || (flags & 2);
    return true;
  }

  bool imports(bool& shared) {
    std::uint64_t count, index;
    if (!leb(count, 32)) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
      unsigned char kind, type, mutability;
      // Each import starts with two names, module and field. Entries carry no size of their own,
      // so every kind must be parsed exactly to find the next one.
      if (!name() || !name() || !byte(kind)) return false;
      switch (kind) {
        case 0:  // a function: its type
          if (!leb(index, 32)) return false;
          break;
        case 1: {  // a table: its element type and limits
          // Tables use the same limits encoding, but a shared bit on a table must not count as a
          // shared memory.
          bool ignored = false;
          if (!byte(type) || !limits(ignored)) return false;
          break;
        }
        case 2:  // a memory
          if (!limits(shared)) return false;
          if (shared) return true;
          break;
        case 3:  // a global: its type and mutability
          if (!byte(type) || !byte(mutability)) return false;
          break;
        case 4:  // a tag: its attribute and type
          if (!byte(type) || !leb(index, 32)) return false;
          break;
        default:
          return false;
      }
    }
    return true;
  }

  bool memories(bool& shared) {
    std::uint64_t count;
    if (!leb(count, 32)) return false;
    for (std::uint64_t i = 0; i < count && !shared; ++i) {
      if (!limits(shared)) return false;
    }
    return true;
  }

  static constexpr std::size_t kWindow = 16 * 1024;
  ModuleSource& source_;
  const WasmScanLimits& limits_;
  std::vector<unsigned char> buffer_;
  std::size_t at_ = 0;
  // Bytes taken from the source into the window, held against limits_.bytesRead; those skipped at
  // the source are left out.
  std::uint64_t read_ = 0;
  std::uint64_t consumed_ = 0;  // of the module, passed over included
  bool over_ = false;
};

std::string lower(std::string name) {
  // Folds ASCII letters only, independent of locale, and keeps the length, so positions found in
  // the folded name also fit the original.
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

bool endsWith(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// The first `size` bytes of a file, or fewer.
std::string head(const std::filesystem::path& path, std::size_t size) {
  // Non-blocking, so that a FIFO under this name cannot hang the scan. A file that fails to open
  // gives an empty string, in which no marker is found.
  base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (file && got < size) {
    const ssize_t n = ::read(file.get(), bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// Whether a file starts as a module does: 4 bytes read of a plain one, the
// first piece decoded of a compressed one (`encoding` not Identity).
bool startsAsModule(int folder, const char* name, ContentEncoding encoding) {
  base::UniqueFd file(::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!file) return false;
  unsigned char magic[4];
  std::size_t got = 0;
  if (encoding == ContentEncoding::Identity) {
    ssize_t n;
    do n = ::pread(file.get(), magic, sizeof magic, 0);
    while (n < 0 && errno == EINTR);
    got = n > 0 ? static_cast<std::size_t>(n) : 0;
  } else {
    // With a bound of 4 decoded bytes, a first piece larger than that is also the last one, so a
    // big compressed file costs little to test.
    DecodedSource source(file.get(), encoding, sizeof magic);
    while (got < sizeof magic) {
      const std::size_t n = source.read(magic + got, sizeof magic - got);
      if (n == 0) break;
      got += n;
    }
  }
  return got == sizeof magic && std::memcmp(magic, "\0asm", sizeof magic) == 0;
}

// How a file is stored by its (folded) name: a precompressed file is typed
// by its name less ".gz" or ".br".
ContentEncoding storedEncoding(std::string_view folded) {
  if (endsWith(folded, ".gz")) return ContentEncoding::Gzip;
  if (endsWith(folded, ".br")) return ContentEncoding::Brotli;
  return ContentEncoding::Identity;
}

constexpr std::size_t kScriptHead = 64 * 1024;

// "NAME.wasm" (or compressed) beside "NAME.js", looked up in its folder.
bool hasModuleBeside(int folder, std::string_view script) {
  // The caller has checked that the name ends in ".js" in some case; only the length is cut, so
  // "Game.JS" gives "Game" and keeps its spelling for the lookup.
  const std::string stem(script.substr(0, script.size() - std::string_view(".js").size()));
  for (const char* suffix : {".wasm", ".wasm.gz", ".wasm.br"}) {
    struct stat info {};
    if (::fstatat(folder, (stem + suffix).c_str(), &info, 0) == 0 && S_ISREG(info.st_mode))
      return true;
  }
  return false;
}

// Looks for the name, an equals sign and "true", with spaces or tabs allowed around the sign.
// "GODOT_THREADS_ENABLED == true" does not match, as a second "=" stands where the value should;
// the search then goes on to the next mention.
bool godotThreadsEnabled(std::string_view page) {
  static constexpr std::string_view kName = "GODOT_THREADS_ENABLED";
  for (std::size_t at = page.find(kName); at != std::string_view::npos;
       at = page.find(kName, at + 1)) {
    std::size_t i = at + kName.size();
    while (i < page.size() && (page[i] == ' ' || page[i] == '\t')) ++i;
    if (i >= page.size() || page[i] != '=') continue;
    ++i;
    while (i < page.size() && (page[i] == ' ' || page[i] == '\t')) ++i;
    // i is at most page.size() here, so substr cannot throw and gives an empty view at the end of
    // the page.
    if (page.substr(i, 4) == "true") return true;
  }
  return false;
}

}  // namespace

WasmMemory wasmMemoryOf(std::span<const unsigned char> module, const WasmScanLimits& limits) {
  MemorySource source(module);
  return ModuleReader(source, limits).run();
}

WasmMemory wasmMemoryOfFile(const std::filesystem::path& path, const WasmScanLimits& limits) {
  base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return WasmMemory::Malformed;
  const std::string name = lower(path.filename().string());
  // Declared after file and so destroyed before it: each source borrows the descriptor.
  std::unique_ptr<ModuleSource> source;
  if (endsWith(name, ".gz")) {
    source =
        std::make_unique<DecodedSource>(file.get(), ContentEncoding::Gzip, limits.bytesDecoded);
  } else if (endsWith(name, ".br")) {
    source =
        std::make_unique<DecodedSource>(file.get(), ContentEncoding::Brotli, limits.bytesDecoded);
  } else {
    source = std::make_unique<FileSource>(file.get(), static_cast<std::uint64_t>(info.st_size));
  }
  return ModuleReader(*source, limits).run();
}

IsolationNeed scanForIsolation(const std::filesystem::path& webRoot,
                               const IsolationScanLimits& limits) {
  namespace fs = std::filesystem;
  // Checked once per directory entry, so reading a single module may run past it, held only by
  // that module's own limits.
  const Clock::time_point deadline = Clock::now() + limits.time;
  const auto bound = [](std::string what) {
    return IsolationNeed{true, "the scan met its bound of " + what};
  };
  const IsolationNeed unreadable{true, "the game's folder cannot be read"};
  // Folders still to read; each read by its descriptor, entries opened by
  // name beside it, so no path is looked up again for each of them.
  struct Folder {
    base::UniqueFd fd;
    fs::path relative;
    unsigned depth;  // of its entries: 0 for the root's
  };
  // Taken from the back, so the newest folder is read first. An explicit stack avoids recursion,
  // and each waiting folder holds one descriptor open.
  std::vector<Folder> pending;
  pending.push_back(
      {base::UniqueFd(::open(webRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), {}, 0});
  if (!pending.back().fd) return unreadable;
  unsigned files = 0;
  std::uint64_t bytes = 0;
  while (!pending.empty()) {
    Folder folder = std::move(pending.back());
    pending.pop_back();
    const int dirFd = folder.fd.get();
    // The listing owns a duplicate, because closedir closes its descriptor while folder.fd is
    // still needed to open entries by name.
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(::dup(dirFd)), &::closedir);
    if (!listing) return unreadable;
    // readdir returns null both at the end and on an error. errno is cleared before every call,
    // also after a continue, so the test below the loop sees only readdir's own failure.
    for (errno = 0; const dirent* item = ::readdir(listing.get()); errno = 0) {
      if (Clock::now() > deadline) return bound(std::to_string(limits.time.count()) + " ms");
      // Points into the entry, which the next readdir may overwrite; whatever outlives this turn
      // must be copied, as the pushed relative path is.
      const std::string_view name = item->d_name;
      // What the server would never serve needs nothing.
      if (name.empty() || name.front() == '.') continue;
      unsigned char type = item->d_type;
      // Some file systems leave the type out of the listing, so it is asked for here, without
      // following links.
      if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(dirFd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(info.st_mode)   ? DT_DIR
               : S_ISLNK(info.st_mode) ? DT_LNK
               : S_ISREG(info.st_mode) ? DT_REG
                                       : DT_UNKNOWN;
      }
      const auto relative = [&] { return (folder.relative / name).string(); };
      const auto path = [&] { return webRoot / folder.relative / name; };
      if (type == DT_DIR) {
        base::UniqueFd inner(
            ::openat(dirFd, item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner) continue;
        // A folder at the limit is not scanned, only checked for being empty. With a depth of 3,
        // the root and two levels below are read, and any entry in a third-level folder ends the
        // scan.
        if (folder.depth + 1 >= limits.depth) {
          std::unique_ptr<DIR, int (*)(DIR*)> deeper(::fdopendir(inner.release()), &::closedir);
          for (const dirent* below = deeper ? ::readdir(deeper.get()) : nullptr; below;
               below = ::readdir(deeper.get())) {
            if (std::string_view(below->d_name) != "." && std::string_view(below->d_name) != "..")
              return bound(std::to_string(limits.depth) + " folders deep");
          }
          continue;
        }
        pending.push_back({std::move(inner), folder.relative / name, folder.depth + 1});
        continue;
      }
      const std::string folded = lower(std::string(name));
      const ContentEncoding encoding = storedEncoding(folded);
      // Both suffixes are 3 bytes long: "Game.WASM.br" folds to "game.wasm.br" and leaves
      // "game.wasm", which counts as named.
      const std::string_view served = std::string_view(folded).substr(
          0, folded.size() - (encoding == ContentEncoding::Identity ? 0 : 3));
      const bool named = endsWith(served, ".wasm");
      if (named && type == DT_LNK)
        return {true, relative() + " is a link the scan does not follow"};
      if (type != DT_REG) continue;
      // A module of any other name is served untyped, as bytes the page
      // compiles: known by its first bytes.
      const bool untyped = !named && mimeTypeForPath(std::string(served)) ==
                                         std::string_view("application/octet-stream");
      // The type tests come first, so a file is opened for its first bytes only when its name does
      // not settle the matter.
      if (named || (untyped && startsAsModule(dirFd, item->d_name, encoding))) {
        if (++files > limits.files) return bound(std::to_string(limits.files) + " files");
        // Scripts and pages add to bytes without this check and may pass the limit, so it must
        // come before the subtraction below, which would otherwise wrap.
        if (bytes >= limits.bytes) return bound(std::to_string(limits.bytes) + " bytes");
        WasmScanLimits moduleLimits = limits.module;
        // Each module gets only what is left of the whole scan's allowance: with 1000 bytes
        // allowed and 900 counted, it may read 100.
        moduleLimits.bytesRead = std::min(moduleLimits.bytesRead, limits.bytes - bytes);
        const fs::path file = path();
        switch (wasmMemoryOfFile(file, moduleLimits)) {
          case WasmMemory::Shared:
            return {true, relative() + " has a shared memory"};
          case WasmMemory::TooLarge:
            return {true, relative() + " is too large to read up to its memories"};
          case WasmMemory::Unshared:
          case WasmMemory::Malformed:
            break;
        }
        // Counted as read: the sections passed over are not.
        std::error_code error;
        // Charges the file's size on disk, capped at the module's allowance. If the size cannot be
        // had, file_size returns the largest value, and the full allowance is charged.
        bytes += std::min<std::uint64_t>(moduleLimits.bytesRead, fs::file_size(file, error));
        continue;
      }
      if (endsWith(folded, ".worker.js")) {
        // Cut from the unfolded name, since the lookup is case-sensitive: "Game.worker.js" looks
        // for "Game.js" in the same folder.
        const std::string program(
            name.substr(0, name.size() - std::string_view(".worker.js").size()));
        struct stat info {};
        if (::fstatat(dirFd, (program + ".js").c_str(), &info, 0) == 0 && S_ISREG(info.st_mode))
          return {true, relative() + " is a thread worker beside its program"};
        continue;
      }
      // Only a script with a module of the same stem beside it is read, which spares opening every
      // other script.
      if (endsWith(folded, ".js") && hasModuleBeside(dirFd, name)) {
        // An Emscripten program's threads show from its first lines on.
        if (++files > limits.files) return bound(std::to_string(limits.files) + " files");
        const std::string program = head(path(), kScriptHead);
        bytes += program.size();
        if (program.find("ENVIRONMENT_IS_PTHREAD") != std::string::npos)
          return {true, relative() + " is a threaded program"};
        continue;
      }
      // Only the root's own page is searched; an index.html in a deeper folder is not.
      if (folder.depth == 0 && name == "index.html") {
        if (++files > limits.files) return bound(std::to_string(limits.files) + " files");
        constexpr std::size_t kPageHead = 64 * 1024;
        const std::string page = head(path(), kPageHead);
        bytes += page.size();
        if (godotThreadsEnabled(page)) return {true, "index.html enables threads"};
      }
    }
    // A listing that broke off may have hidden a threaded module, so it counts as needing
    // isolation.
    if (errno != 0) return unreadable;
  }
  return {false, "nothing in the game needs shared memory"};
}

}  // namespace cabinet::origin
