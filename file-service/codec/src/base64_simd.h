#pragma once

#include <cstddef>

namespace cabinet::files::detail {

// AVX2 kernels. Each handles a prefix of its input and returns how much it
// consumed; the scalar code finishes the rest.

bool cpuHasAvx2() noexcept;

// Encodes whole 24-byte blocks while at least 32 bytes are readable; returns the
// number of input bytes consumed (a multiple of 3). Writes 4/3 of that.
std::size_t encodeAvx2(const unsigned char* in, std::size_t size, char* out) noexcept;

// Decodes 32-character blocks of the standard alphabet while at least 45
// characters remain (so padding is never in a block); stops at the first block
// holding anything else. Returns characters consumed; writes 3/4 of that, and
// may scribble up to 8 bytes past it.
std::size_t decodeAvx2(const char* in, std::size_t size, unsigned char* out) noexcept;

}  // namespace cabinet::files::detail
