// Writes a web build's compressed files the way export tools lay them out:
//   make-compressed-build FRAMEWORK_JS OUT_DIR NAME
// gives OUT_DIR/NAME.framework.js, NAME.wasm and NAME.data, each as .br and
// .gz. The wasm exports add(a, b); the data is kDataSize bytes of the
// generator below, which the page repeats to check every byte.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "compress.h"

namespace {

constexpr std::size_t kDataSize = 1 << 20;

constexpr unsigned char kAddWasm[] = {
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x07, 0x01, 0x60, 0x02, 0x7f,
    0x7f, 0x01, 0x7f, 0x03, 0x02, 0x01, 0x00, 0x07, 0x07, 0x01, 0x03, 0x61, 0x64, 0x64,
    0x00, 0x00, 0x0a, 0x09, 0x01, 0x07, 0x00, 0x20, 0x00, 0x20, 0x01, 0x6a, 0x0b,
};

// xorshift32 from seed 1, one byte (the low one) per step: barely
// compressible, so the compressed file spans many reads.
std::string dataBytes() {
  std::string out(kDataSize, '\0');
  std::uint32_t state = 1;
  for (auto& byte : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state & 0xff);
  }
  return out;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

bool writeCompressed(const std::string& path, const std::string& bytes) {
  return writeFile(path + ".br", brotliOf(bytes)) && writeFile(path + ".gz", gzipOf(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FRAMEWORK_JS OUT_DIR NAME\n", argv[0]);
    return 2;
  }
  const auto framework = readFile(argv[1]);
  if (!framework) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string prefix = std::string(argv[2]) + "/" + argv[3];
  const std::string wasm(std::begin(kAddWasm), std::end(kAddWasm));
  if (!writeCompressed(prefix + ".framework.js", *framework) ||
      !writeCompressed(prefix + ".wasm", wasm) || !writeCompressed(prefix + ".data", dataBytes())) {
    std::fprintf(stderr, "cannot write under %s\n", argv[2]);
    return 1;
  }
  return 0;
}
