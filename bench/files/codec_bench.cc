// Base64 and UTF-8 validation on 64 MiB: ours beside OpenSSL's EVP block
// codec and GLib, best of several runs, in one process.
#include <glib.h>
#include <openssl/evp.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cabinet/files/base64.h"

namespace {

constexpr std::size_t kSize = 64 * 1024 * 1024;

// Returns the fastest run: other work on the machine can only add time, so the minimum is the
// least disturbed figure. The start value of 1e30 gives way to the first run.
double bestSeconds(int runs, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Decimal gigabytes: 67,108,864 bytes in 0.01 s give 6.71.
double gbps(std::size_t bytes, double seconds) {
  return bytes / seconds / 1e9;
}

// Text like a game's: mostly ASCII with accented letters, CJK and emoji.
std::string mixedText(std::size_t size) {
  const char* pieces[] = {"level ", "Grüße ",      "score: 1200 ",        "世界 ",
                          "😀 ",     "naïve café ", "{\"k\": [1, 2, 3]} ", "Привет "};
  // The fixed seed gives the same text in each run of the program, so figures can be compared.
  std::mt19937 random(1);
  std::string text;
  // The last piece may overshoot the size by less than its own length, which stays under 32 bytes,
  // so the text grows without reallocating.
  text.reserve(size + 32);
  while (text.size() < size) text += pieces[random() % 8];
  while (text.size() > size) text.pop_back();
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  // The cut may fall inside a character. The loop above drops trailing continuation bytes and this
  // drops their lead byte: "世" (E4 B8 96) cut to E4 B8 loses B8, then E4. A complete multi-byte
  // character at the end goes as well, so the text can be a few bytes short of the size asked for;
  // callers use its real length.
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
  return text;
}

// A volatile store can't be optimized away, so the timed calls keep a use for their results.
volatile bool sink;

}  // namespace

int main() {
  std::vector<unsigned char> bytes(kSize);
  std::mt19937_64 random(42);
  // Steps of 8 fit because kSize is a multiple of 8; the last copy ends exactly at the buffer's
  // end.
  for (std::size_t i = 0; i < kSize; i += 8) {
    const auto word = random();
    std::copy_n(reinterpret_cast<const unsigned char*>(&word), 8, bytes.data() + i);
  }
  // With padding, 67,108,864 bytes make 22,369,622 groups, which is 89,478,488 characters.
  const std::size_t textSize = cabinet::files::base64EncodedSize(kSize);
  std::string text(textSize, '\0');
  // EVP_DecodeBlock writes three bytes for each group and counts the padding as zeros: 67,108,866
  // bytes here, two more than kSize. The spare room takes them.
  std::vector<unsigned char> decoded(kSize + 64);
  const int runs = 5;

  const double ours = bestSeconds(
      runs, [&] { cabinet::files::base64EncodeInto(bytes.data(), kSize, text.data()); });
  // EVP_EncodeBlock ends its output with a NUL, which needs the extra byte; the resize below drops
  // it before the comparison.
  std::string openSslText(textSize + 1, '\0');
  const double openSsl = bestSeconds(runs, [&] {
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(openSslText.data()), bytes.data(), kSize);
  });
  openSslText.resize(textSize);
  // This also vouches for the text as input to the decoders timed below.
  if (openSslText != text) {
    std::fprintf(stderr, "encoders disagree\n");
    return 1;
  }
  // GLib's form allocates its result, so the time includes the allocation and the free.
  const double glibEncode = bestSeconds(2, [&] { g_free(g_base64_encode(bytes.data(), kSize)); });

  // Both decoders into a warm buffer; the allocating form is shown beside.
  std::vector<unsigned char> back(cabinet::files::base64DecodeCapacity(textSize));
  std::optional<std::size_t> backSize;
  const double oursDecode =
      bestSeconds(runs, [&] { backSize = cabinet::files::base64DecodeInto(text, back.data()); });
  // An empty backSize compares unequal to kSize, so a refused decode ends here as well as a wrong
  // one.
  if (backSize != kSize || !std::equal(bytes.begin(), bytes.end(), back.begin())) {
    std::fprintf(stderr, "decoder is wrong\n");
    return 1;
  }
  const double oursAllocating =
      bestSeconds(runs, [&] { sink = cabinet::files::base64Decode(text).has_value(); });
  const double openSslDecode = bestSeconds(runs, [&] {
    EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()), textSize);
  });
  const double glibDecode = bestSeconds(2, [&] {
    gsize size = 0;
    g_free(g_base64_decode(text.c_str(), &size));
  });

  const std::string mixed = mixedText(kSize);
  const double simd =
      bestSeconds(runs, [&] { sink = simdjson::validate_utf8(mixed.data(), mixed.size()); });
  const double glibUtf8 =
      bestSeconds(3, [&] { sink = g_utf8_validate_len(mixed.data(), mixed.size(), nullptr); });
  // A validator may stop at the first bad byte, so the two times are comparable only if the whole
  // text is valid.
  if (!simdjson::validate_utf8(mixed.data(), mixed.size())) return 1;

  std::printf("| 64 MiB | Cabinet GB/s | OpenSSL GB/s | GLib GB/s | Cabinet / OpenSSL |\n");
  std::printf("|---|---|---|---|---|\n");
  // The last column divides times, not speeds: above 1 means that Cabinet took less time than
  // OpenSSL on the same bytes.
  std::printf("| Base64 encode | %.2f | %.2f | %.2f | %.2f |\n", gbps(kSize, ours),
              gbps(kSize, openSsl), gbps(kSize, glibEncode), openSsl / ours);
  std::printf("| Base64 decode | %.2f | %.2f | %.2f | %.2f |\n", gbps(kSize, oursDecode),
              gbps(kSize, openSslDecode), gbps(kSize, glibDecode), openSslDecode / oursDecode);
  std::printf("| Base64 decode, new string each time | %.2f | | | %.2f |\n",
              gbps(kSize, oursAllocating), openSslDecode / oursAllocating);
  std::printf(
      "\n| UTF-8 validation, mixed text | simdjson GB/s | g_utf8_validate_len GB/s | ratio |\n");
  std::printf("|---|---|---|---|\n");
  std::printf("| 64 MiB | %.2f | %.2f | %.1f |\n", gbps(mixed.size(), simd),
              gbps(mixed.size(), glibUtf8), glibUtf8 / simd);
  // The "figure" lines repeat results of the tables as a name and a number, apart from the
  // Markdown.
  std::printf("figure base64_encode_gbps %.2f\n", gbps(kSize, ours));
  std::printf("figure base64_encode_vs_openssl %.2f\n", openSsl / ours);
  std::printf("figure base64_decode_gbps %.2f\n", gbps(kSize, oursDecode));
  std::printf("figure base64_decode_vs_openssl %.2f\n", openSslDecode / oursDecode);
  std::printf("figure utf8_validate_vs_glib %.1f\n", glibUtf8 / simd);
  return 0;
}
