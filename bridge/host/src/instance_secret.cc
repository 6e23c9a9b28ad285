/*
 * Draws 32 bytes from the kernel's random source and returns them as 64 lowercase hex digits.
 */
#include <sys/random.h>

#include <cstdio>
#include <string>

#include "cabinet/bridge/web_context.h"

namespace cabinet::bridge {

std::string newInstanceSecret() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    // An interrupted call returns -1 and a short one fewer bytes; got counts only bytes received,
    // so the loop asks for the rest.
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string text;
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    text += hex;
  }
  return text;
}

}  // namespace cabinet::bridge
