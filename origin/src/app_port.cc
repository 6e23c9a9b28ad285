#include "cabinet/origin/app_port.h"

#include <cstdint>

namespace cabinet::origin {

int defaultPortForAppId(std::string_view appId) {
  constexpr int kFirst = 20000;
  constexpr int kCount = 12000;      // up to 31999; outgoing connections start at 32768
  std::uint32_t hash = 2166136261u;  // FNV-1a: fixed across builds and machines
  for (unsigned char c : appId) hash = (hash ^ c) * 16777619u;
  return kFirst + static_cast<int>(hash % kCount);
}

}  // namespace cabinet::origin
