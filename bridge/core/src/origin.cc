#include "cabinet/bridge/origin.h"

namespace cabinet::bridge {
namespace {

char lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool urlHasOrigin(std::string_view url, std::string_view origin) noexcept {
  if (origin.empty() || url.size() < origin.size()) return false;
  for (std::size_t i = 0; i < origin.size(); ++i) {
    if (lower(url[i]) != lower(origin[i])) return false;
  }
  if (url.size() == origin.size()) return true;
  char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace cabinet::bridge
