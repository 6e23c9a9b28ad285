#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace cabinet::origin {

// How a bundled file is stored. Engines export precompressed builds
// ("Build/game.wasm.br", "game.data.gz") that expect the server to say so.
enum class ContentEncoding { Identity, Gzip, Brotli };

// The Content-Encoding token: "gzip", "br"; empty for Identity.
std::string_view encodingToken(ContentEncoding encoding);

struct StoredType {
  ContentEncoding encoding = ContentEncoding::Identity;
  std::string_view contentType;  // of the decoded content
};

// "x.wasm.br" is Brotli holding application/wasm, "x.js.gz" gzip holding
// JavaScript. A compression suffix counts only when the name under it has a
// known type, so "saves.tar.gz" stays a plain file.
StoredType storedTypeForPath(const std::filesystem::path& path);

// Whether an Accept-Encoding header value admits the encoding (q=0 refuses).
bool acceptsEncoding(std::string_view acceptEncoding, ContentEncoding encoding);

// Decodes a compressed stream a piece at a time, never holding more than one
// piece of input and one of output. A gzip file is every member in it, one
// after another (as zcat reads it). Finished comes only once the whole input
// (up to the piece supplied as the last) is decoded; anything after the end
// of the stream, a stream cut short and a corrupt one are Corrupt, so a short
// body is never passed off as whole.
class StreamDecoder {
 public:
  enum class Status { NeedsInput, Produced, Finished, Corrupt };

  // Null for Identity.
  static std::unique_ptr<StreamDecoder> create(ContentEncoding encoding);
  virtual ~StreamDecoder() = default;

  // The next piece of encoded input, copied; call once decode() needs input.
  // `last`: no input follows it.
  virtual void supply(std::span<const unsigned char> input, bool last) = 0;
  // Replaces `out` with up to `limit` decoded bytes.
  virtual Status decode(std::string& out, std::size_t limit) = 0;
};

}  // namespace cabinet::origin
