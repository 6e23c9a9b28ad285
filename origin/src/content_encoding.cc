/*
 * Decides from a file's name whether it is stored compressed, whether the client takes that
 * encoding, and otherwise decodes it piece by piece. Both decoders share one protocol: supply()
 * hands in a chunk, decode() is called until it returns NeedsInput, and only then comes the next
 * chunk. The last flag separates a stream that is merely waiting from one cut short, which is
 * Corrupt.
 */
#include "cabinet/origin/content_encoding.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "cabinet/base/text.h"
#include "cabinet/origin/mime_type.h"

namespace cabinet::origin {
namespace {

using base::trim;

class GzipDecoder final : public StreamDecoder {
 public:
  // 16 + MAX_WBITS makes zlib expect a gzip wrapper, not a zlib or raw one. A failed setup is
  // remembered in ok_ and surfaces as Corrupt from the first decode().
  GzipDecoder() { ok_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK; }
  ~GzipDecoder() override {
    if (ok_) inflateEnd(&stream_);
  }
  void supply(std::span<const unsigned char> input, bool last) override {
    // This replaces whatever was left of the previous chunk, so calling it before NeedsInput would
    // lose unread bytes.
    input_.assign(input.begin(), input.end());
    stream_.next_in = input_.data();
    stream_.avail_in = static_cast<uInt>(input_.size());
    last_ = last;
  }
  // Each Produced carries between 1 and limit bytes, and limit must be above zero for inflate to
  // progress. A gzip file may hold several members back to back; their contents are returned as
  // one continuous output.
  Status decode(std::string& out, std::size_t limit) override {
    out.resize(limit);
    if (!ok_) return Status::Corrupt;
    for (;;) {
      if (memberEnded_) {
        // memberEnded_ stays set here, so an empty last chunk supplied later still ends in
        // Finished.
        if (stream_.avail_in == 0) {
          out.clear();
          return last_ ? Status::Finished : Status::NeedsInput;
        }
        // More bytes after a member: they must be the next member.
        if (inflateReset(&stream_) != Z_OK) return Status::Corrupt;
        memberEnded_ = false;
      }
      stream_.next_out = reinterpret_cast<Bytef*>(out.data());
      stream_.avail_out = static_cast<uInt>(limit);
      const uInt before = stream_.avail_in;
      const int result = inflate(&stream_, Z_NO_FLUSH);
      out.resize(limit - stream_.avail_out);
      if (result == Z_STREAM_END) {
        memberEnded_ = true;
        // Input left after this member stays in stream_ for the next call. A member with no
        // content yields nothing to return, so the loop goes on to the next one.
        if (!out.empty()) return Status::Produced;
        out.resize(limit);
        continue;
      }
      // Z_BUF_ERROR only means that inflate could not progress with the input and room it had; the
      // checks below sort out why.
      if (result != Z_OK && result != Z_BUF_ERROR) return Status::Corrupt;
      if (!out.empty()) return Status::Produced;
      // Input ran out inside a member: a truncated file if this was the last chunk.
      if (stream_.avail_in == 0) return last_ ? Status::Corrupt : Status::NeedsInput;
      if (stream_.avail_in == before) return Status::Corrupt;  // no progress on input it has
      out.resize(limit);
    }
  }

 private:
  // zlib's state points back to this struct, so the decoder must stay at one address after
  // construction.
  z_stream stream_{};
  std::vector<unsigned char> input_;
  bool ok_ = false;
  bool last_ = false;
  bool memberEnded_ = false;
};

class BrotliDecoder final : public StreamDecoder {
 public:
  BrotliDecoder() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
  ~BrotliDecoder() override {
    if (state_) BrotliDecoderDestroyInstance(state_);
  }
  void supply(std::span<const unsigned char> input, bool last) override {
    input_.assign(input.begin(), input.end());
    next_ = input_.data();
    available_ = input_.size();
    last_ = last;
  }
  // Bytes after the end of the stream are an error here, unlike in the gzip decoder, which takes
  // them for another member.
  Status decode(std::string& out, std::size_t limit) override {
    out.clear();
    if (!state_) return Status::Corrupt;
    if (ended_) {
      if (available_ > 0) return Status::Corrupt;  // bytes after the stream's end
      return last_ ? Status::Finished : Status::NeedsInput;
    }
    out.resize(limit);
    auto* next = reinterpret_cast<std::uint8_t*>(out.data());
    std::size_t room = limit;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state_, &available_, &next_, &room, &next, nullptr);
    out.resize(limit - room);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        ended_ = true;
        if (!out.empty()) return Status::Produced;
        // ended_ is now set, so this call returns from the branch above and goes no deeper.
        return decode(out, limit);
      // The decoder still holds output, so the next decode() continues without a new chunk.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        return Status::Produced;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (!out.empty()) return Status::Produced;
        return last_ ? Status::Corrupt : Status::NeedsInput;
      default:
        return Status::Corrupt;
    }
  }

 private:
  BrotliDecoderState* state_;
  std::vector<unsigned char> input_;
  const std::uint8_t* next_ = nullptr;
  std::size_t available_ = 0;
  bool last_ = false;
  bool ended_ = false;
};

}  // namespace

// Identity has no token; acceptsEncoding() reads the empty result as "nothing to negotiate".
std::string_view encodingToken(ContentEncoding encoding) {
  switch (encoding) {
    case ContentEncoding::Gzip:
      return "gzip";
    case ContentEncoding::Brotli:
      return "br";
    case ContentEncoding::Identity:
      break;
  }
  return {};
}

// Only a suffix on top of a known type counts as an encoding: "app.js.br" is Brotli with the type
// of "app.js" if isKnownType() accepts that name. "data.gz" leaves "data", which has no extension,
// so it is served as an ordinary file.
StoredType storedTypeForPath(const std::filesystem::path& path) {
  const std::string suffix = path.extension().string();
  ContentEncoding encoding = ContentEncoding::Identity;
  if (base::equalsIgnoringCase(suffix, ".br")) encoding = ContentEncoding::Brotli;
  if (base::equalsIgnoringCase(suffix, ".gz")) encoding = ContentEncoding::Gzip;
  if (encoding != ContentEncoding::Identity) {
    const std::filesystem::path inner = path.parent_path() / path.stem();
    if (inner.has_extension() && isKnownType(inner)) return {encoding, mimeTypeForPath(inner)};
  }
  return {ContentEncoding::Identity, mimeTypeForPath(path)};
}

// Weights are not ranked; only zero matters, as a refusal. For Gzip, "*;q=0, gzip" first sets
// accepted to false and then returns true at the exact entry. An empty header accepts no
// compressed form.
bool acceptsEncoding(std::string_view acceptEncoding, ContentEncoding encoding) {
  const std::string_view wanted = encodingToken(encoding);
  if (wanted.empty()) return true;
  bool accepted = false;
  while (!acceptEncoding.empty()) {
    const auto comma = acceptEncoding.find(',');
    std::string_view item = acceptEncoding.substr(0, comma);
    acceptEncoding = comma == std::string_view::npos ? "" : acceptEncoding.substr(comma + 1);
    std::string_view quality;
    if (const auto semicolon = item.find(';'); semicolon != std::string_view::npos) {
      quality = trim(item.substr(semicolon + 1));
      item = item.substr(0, semicolon);
    }
    const std::string token = base::asciiLower(trim(item));
    if (token != wanted && token != "*") continue;
    bool zero = false;
    if (quality.size() > 2 && (quality[0] == 'q' || quality[0] == 'Q') && quality[1] == '=') {
      // strtod needs a terminated string, which a view into the header is not. Text that is no
      // number reads as 0 and so refuses the encoding.
      const std::string value(quality.substr(2));
      zero = std::strtod(value.c_str(), nullptr) <= 0.0;
    }
    if (token == wanted) return !zero;  // an exact entry outranks "*"
    accepted = !zero;
  }
  return accepted;
}

// Returns null for Identity, so callers must check the encoding or the pointer before decoding.
std::unique_ptr<StreamDecoder> StreamDecoder::create(ContentEncoding encoding) {
  switch (encoding) {
    case ContentEncoding::Gzip:
      return std::make_unique<GzipDecoder>();
    case ContentEncoding::Brotli:
      return std::make_unique<BrotliDecoder>();
    case ContentEncoding::Identity:
      break;
  }
  return nullptr;
}

}  // namespace cabinet::origin
