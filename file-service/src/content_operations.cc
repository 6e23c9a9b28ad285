/*
 * Reads, writes and appends file content at paths already resolved, giving back JSON or a
 * StorageFailure. A read checks that the item exists, opens it, seeks to the offset, then encodes
 * the bytes as Base64 or decodes them as text. Chunked reading does this piece by piece, carrying
 * the byte order found at the file's start on to later chunks. A write creates a missing parent
 * folder if allowed, encodes the data and renames a finished temporary file into place; an append
 * goes straight to the existing file, or becomes a write when there is none.
 */
#include "content_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>

#include "cabinet/base/fd_io.h"
#include "cabinet/files/base64.h"
#include "file_io.h"

namespace cabinet::files {
namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();
// Binary reads are encoded as they arrive, in pieces of whole 3-byte groups,
// so the bytes never sit in memory beside their whole Base64 text.
constexpr std::uint64_t kEncodePiece = 3 * 1024 * 1024;

bridge::Json dataResult(std::string data) {
  bridge::Json result = bridge::Json::object();
  result["data"] = std::move(data);
  return result;
}

Outcome<UniqueFd> openForReading(const ResolvedUrl& target) {
  UniqueFd fd(::open(target.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return StorageFailure::platform(couldNot("open", target.path, " for reading"), errno);
  return fd;
}

// An offset below 1 leaves the file at its start. Seeking past the end is no error on a regular
// file: the read that follows finds nothing, so the answer is empty data.
std::optional<StorageFailure> seekTo(int fd, std::int64_t offset, const ResolvedUrl& target) {
  if (offset < 1) return std::nullopt;
  if (::lseek(fd, offset, SEEK_SET) < 0) {
    return StorageFailure::platform(
        couldNot("move to byte " + std::to_string(offset) + " of", target.path), errno);
  }
  return std::nullopt;
}

// Up to `maxBytes` from the current position as Base64.
Outcome<std::string> readAsBase64(int fd, std::uint64_t maxBytes, const ResolvedUrl& target) {
  // The file's size only sets the first allocation; the loop stops by what it really reads, so a
  // file that grows or shrinks meanwhile still gives exactly the bytes read.
  const std::uint64_t expected = std::min(maxBytes, bytesLeft(fd));
  std::string text;
  text.resize(files::base64EncodedSize(expected));
  std::size_t written = 0;
  std::string piece;
  std::uint64_t left = maxBytes;
  while (left > 0) {
    piece.clear();
    // Only the last piece may have a size that is not a multiple of 3, so padding appears at the
    // end of the text alone. A length of 4 MiB reads 3 MiB and then 1 MiB.
    const std::uint64_t want = std::min(left, kEncodePiece);
    if (int error = readUpTo(fd, want, want, piece)) {
      return StorageFailure::platform(couldNot("read", target.path), error);
    }
    if (piece.empty()) break;
    const std::size_t size = files::base64EncodedSize(piece.size());
    if (written + size > text.size()) {
      text.resize(std::max(written + size, text.size() + text.size() / 2));  // it grew
    }
    files::base64EncodeInto(reinterpret_cast<const unsigned char*>(piece.data()), piece.size(),
                            text.data() + written);
    written += size;
    left -= piece.size();
    if (piece.size() < want) break;  // the end of the file
  }
  text.resize(written);
  return text;
}

Outcome<std::string> readBytes(int fd, std::uint64_t maxBytes, const ResolvedUrl& target) {
  std::string bytes;
  if (int error = readUpTo(fd, maxBytes, bytesLeft(fd), bytes)) {
    return StorageFailure::platform(couldNot("read", target.path), error);
  }
  return bytes;
}

// A file or a broken link under the parent's name counts as present here, and the later open
// reports why it cannot be used. With recursive, all missing levels are created.
std::optional<StorageFailure> createParentIfMissing(const ResolvedUrl& target, bool recursive) {
  const std::string parent = parentPath(target.path);
  if (itemExists(parent)) return std::nullopt;
  if (!recursive) return StorageFailure::parentMissing();
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return StorageFailure::platform(couldNot("create the folder", parent), error.value());
  return std::nullopt;
}

std::optional<StorageFailure> putBytes(const ResolvedUrl& target, std::string_view bytes,
                                       int openFlags, std::string_view openPurpose) {
  // The mode counts only if openFlags holds O_CREAT; with O_APPEND alone, a file deleted since the
  // caller's check makes open fail.
  UniqueFd fd(::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | openFlags, 0666));
  if (!fd) return StorageFailure::platform(couldNot("open", target.path, openPurpose), errno);
  if (int error = base::writeAll(fd.get(), bytes).error) {
    return StorageFailure::platform(couldNot("write", target.path), error);
  }
  // A failed close can mean the bytes never reached the disk.
  if (int error = fd.close())
    return StorageFailure::platform(couldNot("write", target.path), error);
  return std::nullopt;
}

// Writes the bytes into a new file beside the target and renames it over the
// target, so a write failing part-way leaves the previous file as it was.
std::optional<StorageFailure> replaceBytes(const ResolvedUrl& target, std::string_view bytes) {
  constexpr std::string_view kPurpose = " for writing";
  std::string destination;
  // Renaming onto a link would replace the link itself, so the file it finally points to is looked
  // up first, and both the temporary file and the rename use that path.
  if (int error = followLinks(target.path, destination)) {
    return StorageFailure::platform(couldNot("open", target.path, kPurpose), error);
  }
  // Opening the old file first refuses what an in-place write would have
  // refused (a folder, a file without write permission) and gives its mode.
  std::optional<mode_t> oldMode;
  {
    // There is no O_TRUNC, so the old content stays. ENOENT is accepted and leaves oldMode empty:
    // the new file then keeps the mode createFileBeside gave it.
    UniqueFd old(::open(destination.c_str(), O_WRONLY | O_CLOEXEC));
    if (old) {
      struct stat st;
      if (::fstat(old.get(), &st) == 0) oldMode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
      return StorageFailure::platform(couldNot("open", target.path, kPurpose), errno);
    }
  }
  std::string temporary;
  UniqueFd fd = createFileBeside(destination, temporary);
  if (!fd) return StorageFailure::platform(couldNot("open", target.path, kPurpose), errno);
  int error = 0;
  // The new file starts with 0666 less the umask, so an old mode such as 0600 is put back before
  // any content goes in.
  if (oldMode && ::fchmod(fd.get(), *oldMode) != 0) error = errno;
  if (!error) error = base::writeAll(fd.get(), bytes).error;
  // A failed close can mean the bytes never reached the disk.
  if (const int closed = fd.close(); !error) error = closed;
  // Rename comes last, after a successful close, so the target's name leads to either the old
  // content or the complete new one.
  if (!error && ::rename(temporary.c_str(), destination.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    return StorageFailure::platform(couldNot("write", target.path), error);
  }
  return std::nullopt;
}

}  // namespace

ReadRange readRange(const bridge::Call& call) {
  return ReadRange{call.getInt("offset").value_or(0), call.getInt("length").value_or(-1)};
}

// For binary, sizes of 3, 4 and 5 all give 6, and 6 gives 9: an exact multiple still moves up.
std::int64_t chunkSizeUsed(std::int64_t chunkSize, Encoding encoding) {
  if (encoding != Encoding::Binary) return chunkSize;
  const std::int64_t q = chunkSize / 3;
  // Beyond the largest 64-bit value nothing is defined; stay at the largest.
  if (q > (std::numeric_limits<std::int64_t>::max() - 3) / 3) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return 3 * q + 3;
}

Outcome<bridge::Json> readFileContent(const ResolvedUrl& target, Encoding encoding,
                                      ReadRange range) {
  if (!itemExists(target.path)) return StorageFailure::itemMissing(target.path);
  auto fd = openForReading(target);
  if (!fd.ok()) return fd.error();
  const bool whole = range.whole();
  if (auto failure = seekTo(fd.value().get(), range.offset, target)) return std::move(*failure);
  const std::uint64_t maxBytes = range.length >= 1 ? std::uint64_t(range.length) : kUnlimited;

  if (encoding == Encoding::Binary) {
    auto text = readAsBase64(fd.value().get(), maxBytes, target);
    if (!text.ok()) return text.error();
    return dataResult(std::move(text.value()));
  }
  auto bytes = readBytes(fd.value().get(), maxBytes, target);
  fd.value().reset();
  if (!bytes.ok()) return bytes.error();
  // A read from a later offset looks for no byte-order mark and takes UTF-16 as little-endian.
  TextPosition position{range.offset < 1};
  auto text = decodeText(std::move(bytes.value()), encoding, position);
  if (!text) {
    // A whole-file read reports it as the system would, naming the file.
    if (whole) {
      return StorageFailure::platform(
          couldNot("read", target.path, " as " + std::string(encodingName(encoding)) + " text"),
          EILSEQ);
    }
    return StorageFailure::decoding(encodingName(encoding));
  }
  return dataResult(std::move(*text));
}

Outcome<bridge::Json> readFileChunks(const ResolvedUrl& target, Encoding encoding,
                                     std::int64_t chunkSize, ReadRange range,
                                     const ChunkSender& send) {
  if (!itemExists(target.path)) return StorageFailure::itemMissing(target.path);
  UniqueFd fd(::open(target.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return StorageFailure::unreadableFile();
  if (auto failure = seekTo(fd.get(), range.offset, target)) return std::move(*failure);

  const bool limited = range.length >= 1;
  std::uint64_t remaining = limited ? std::uint64_t(range.length) : kUnlimited;
  TextPosition position{range.offset < 1};
  std::string bytes;
  while (true) {
    if (chunkSize < 1) break;
    // With a length of 10 and chunks of 4, the reads take 4, 4 and 2 bytes.
    const std::uint64_t readSize = std::min<std::uint64_t>(std::uint64_t(chunkSize), remaining);
    bytes.clear();
    // The size hint is held to what the file has left, so a huge chunk size does not allocate that
    // much for a small file.
    if (int error = readUpTo(fd.get(), readSize, std::min(readSize, bytesLeft(fd.get())), bytes)) {
      return StorageFailure::platform(couldNot("read", target.path), error);
    }
    if (bytes.empty()) break;
    remaining -= bytes.size();
    if (encoding == Encoding::Binary) {
      send(dataResult(files::base64Encode(bytes)));
    } else {
      // Each chunk has to be valid text by itself; one that is not ends the call with an error,
      // after the chunks already sent.
      auto text = decodeText(std::move(bytes), encoding, position);
      if (!text) return StorageFailure::chunkDecoding(encodingName(encoding));
      send(dataResult(std::move(*text)));
    }
    if (limited && remaining == 0) break;
  }
  return dataResult("");
}

Outcome<bridge::Json> writeFileContent(const ResolvedUrl& target, DataToWrite& data,
                                       bool recursive) {
  if (auto failure = createParentIfMissing(target, recursive)) return std::move(*failure);
  // The view points into data or into the call's options, so data must stay alive and unchanged
  // until replaceBytes is done. Passing true asks for the byte-order mark of a new UTF-16 file.
  const auto bytes = data.encode(true);
  if (!bytes) {
    return StorageFailure::platform(
        couldNot("write", target.path,
                 " as " + std::string(encodingName(data.encoding())) + " text"),
        EILSEQ);
  }
  if (auto failure = replaceBytes(target, *bytes)) {
    return std::move(*failure);
  }
  bridge::Json result = bridge::Json::object();
  result["uri"] = target.text;
  return result;
}

Outcome<Done> appendFileContent(const ResolvedUrl& target, DataToWrite& data, bool recursive) {
  // Here the data starts the file, so it takes the write path, with byte-order mark and parent
  // creation; recursive has no effect when the file exists.
  if (!itemExists(target.path)) {
    auto written = writeFileContent(target, data, recursive);
    if (!written.ok()) return written.error();
    return Done{};
  }
  // Passing false leaves out the byte-order mark, which in the middle of a file would be read as a
  // character.
  const auto bytes = data.encode(false);
  if (!bytes) return StorageFailure::decoding(encodingName(data.encoding()));
  if (auto failure = putBytes(target, *bytes, O_APPEND, " for appending")) {
    return std::move(*failure);
  }
  return Done{};
}

}  // namespace cabinet::files
