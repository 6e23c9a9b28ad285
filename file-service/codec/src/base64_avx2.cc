// AVX2 Base64 kernels: 24 bytes <-> 32 characters per step with in-register
// lookups instead of per-byte table reads, which is what lets the service
// answer large binary reads faster than the bridge can carry them. Selected at
// run time; base64.cc holds the portable code.
#include "base64_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace cabinet::files::detail {

// The kernels below are compiled for AVX2 by a function attribute, whatever the rest of the build
// targets, so a caller has to see true here first: without AVX2 they would hit an illegal
// instruction.
bool cpuHasAvx2() noexcept {
  return __builtin_cpu_supports("avx2");
}

namespace {

// Spreads each lane's 12 bytes into 16 lanes of 6-bit values.
__attribute__((target("avx2"))) inline __m256i encodeReshuffle(__m256i input) {
  // Each 32-bit group receives three source bytes with the middle one doubled, in the order b1 b0
  // b2 b1, so that every 6-bit field lies whole inside one 16-bit word.
  const __m256i in = _mm256_shuffle_epi8(
      input, _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1, 10, 11, 9, 10, 7, 8,
                             6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
  // The multiplications stand for shifts that differ between the two words: the high multiply
  // shifts right by 10 and 6, the low one left by 4 and 8. Bytes 4d 61 6e make the words 4d61 and
  // 616e and come out as 19, 22, 5, 46.
  const __m256i t0 = _mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00));
  const __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
  const __m256i t2 = _mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0));
  const __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(t1, t3);
}

// 6-bit values to ASCII: add the offset of each value's alphabet range.
__attribute__((target("avx2"))) inline __m256i encodeTranslate(__m256i in) {
  const __m256i lut =
      _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0, 65, 71, -4,
                       -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
  // Saturating subtraction sends 0 to 51 to index 0, and subtracting the mask, which is -1 for
  // values above 25, adds one. So 19 gets index 0, 30 gets 1, 52 gets 2 and 63 gets 13.
  __m256i indices = _mm256_subs_epu8(in, _mm256_set1_epi8(51));
  const __m256i mask = _mm256_cmpgt_epi8(in, _mm256_set1_epi8(25));
  indices = _mm256_sub_epi8(indices, mask);
  return _mm256_add_epi8(in, _mm256_shuffle_epi8(lut, indices));
}

}  // namespace

__attribute__((target("avx2"))) std::size_t encodeAvx2(const unsigned char* in, std::size_t size,
                                                       char* out) noexcept {
  std::size_t done = 0;
  // The second load starts 12 bytes in and reads 16, so 28 bytes must be readable although a step
  // consumes 24. With size 28 one step runs and 4 bytes stay for the caller.
  while (size - done >= 28) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done + 12));
    const __m256i block = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    const __m256i chars = encodeTranslate(encodeReshuffle(block));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
    out += 32;
    done += 24;
  }
  return done;
}

__attribute__((target("avx2"))) std::size_t decodeAvx2(const char* in, std::size_t size,
                                                       unsigned char* out) noexcept {
  const __m256i lutLo =
      _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                       0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                       0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i lutHi =
      _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i lutRoll =
      _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                       -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i mask2F = _mm256_set1_epi8(0x2f);
  const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                        1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);

  std::size_t done = 0;
  while (size - done >= 32) {
    __m256i str = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done));
    // The shift works on 32-bit units, so bits of the neighbouring byte leak in. The mask clears
    // bit 7, which would make the shuffle return zero; the shuffle ignores a leftover bit 5.
    const __m256i hiNibbles = _mm256_and_si256(_mm256_srli_epi32(str, 4), mask2F);
    const __m256i loNibbles = _mm256_and_si256(str, mask2F);
    const __m256i hi = _mm256_shuffle_epi8(lutHi, hiNibbles);
    const __m256i lo = _mm256_shuffle_epi8(lutLo, loNibbles);
    if (!_mm256_testz_si256(lo, hi)) break;  // a character outside the standard alphabet
    // '/' shares its high nibble with '+' but needs another offset. The compare yields -1 and
    // moves it from index 2 to 1, so 47 + 16 gives 63 while 43 + 19 gives 62.
    const __m256i eq2F = _mm256_cmpeq_epi8(str, mask2F);
    const __m256i roll = _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(eq2F, hiNibbles));
    str = _mm256_add_epi8(str, roll);
    // Joins four 6-bit values into 24 bits, first as a * 64 + b, then as ab * 4096 + cd. 19, 22,
    // 5, 46 give 4d6 and 16e, then 4d616e, whose bytes pack reverses into output order.
    const __m256i merged = _mm256_maddubs_epi16(str, _mm256_set1_epi32(0x01400140));
    __m256i bytes = _mm256_madd_epi16(merged, _mm256_set1_epi32(0x00011000));
    bytes = _mm256_shuffle_epi8(bytes, pack);
    bytes = _mm256_permutevar8x32_epi32(bytes, lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    out += 24;
    done += 32;
  }
  return done;
}

}  // namespace cabinet::files::detail

#else

namespace cabinet::files::detail {
bool cpuHasAvx2() noexcept {
  return false;
}
// Zero consumed leaves the whole input to the scalar code.
std::size_t encodeAvx2(const unsigned char*, std::size_t, char*) noexcept {
  return 0;
}
std::size_t decodeAvx2(const char*, std::size_t, unsigned char*) noexcept {
  return 0;
}
}  // namespace cabinet::files::detail

#endif
