#include "sound_identity.h"

namespace cabinet::app {
namespace {

// A value of PulseAudio's property list syntax: double quotes, with
// backslashes before quotes and backslashes.
std::string quoted(std::string_view value) {
  // The title My "Game" becomes "My \"Game\"", so its own quotes do not end the value.
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string soundStreamProperties(std::string_view title, std::string_view iconName,
                                  std::string_view existing) {
  std::string properties =
      "application.name=" + quoted(title) + " application.icon_name=" + quoted(iconName);
  // Added without quoting, as it is already a property list.
  if (!existing.empty()) properties += " " + std::string(existing);
  return properties;
}

}  // namespace cabinet::app
