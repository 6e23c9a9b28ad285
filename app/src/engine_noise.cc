#include "engine_noise.h"

#include <utility>

namespace cabinet::app {
namespace {

bool contains(std::string_view line, std::string_view part) {
  return line.find(part) != std::string_view::npos;
}

}  // namespace

bool isEngineNoise(std::string_view line) {
  // The media player's plugins ("GStreamer element fakevideosink not found",
  // "WebKit wasn't able to find a WebVTT encoder"), and GStreamer's own warnings.
  if (contains(line, "GStreamer element ") && contains(line, "not found")) return true;
  if (contains(line, "Please check your GStreamer installation")) return true;
  if (contains(line, "WebKit wasn't able to find")) return true;
  if (contains(line, "GStreamer") && contains(line, "-WARNING **")) return true;
  // Sound card probes of machines without one (ALSA, OpenAL).
  if (line.starts_with("ALSA lib ") || line.starts_with("AL lib: ")) return true;
  // No session bus, or none the web process's sandbox can reach.
  if (contains(line, "session D-Bus address") || contains(line, "dbus-launch") ||
      contains(line, "autolaunch D-Bus") || contains(line, "connect to D-Bus session bus"))
    return true;
  // No accessibility bus (a machine without at-spi2-core): GTK's and the web
  // process's word for it.
  if (contains(line, "accessibility bus") || contains(line, "connect to a11y bus")) return true;
  // A Wayland desktop without a settings portal: the web process's GTK reads
  // its settings there first.
  if (contains(line, "Failed to read portal settings")) return true;
  // The web view asks for the keyboard of a display that has no seat (a
  // compositor without input devices): its own call, nothing to act on.
  if (contains(line, "gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed")) return true;
  return false;
}

EngineNoiseFilter::Verdict EngineNoiseFilter::next(std::string_view line) {
  const bool held = std::exchange(holding_, false);
  if (line.empty()) {
    holding_ = true;
    return {held, false};
  }
  if (isEngineNoise(line)) return {false, false};
  return {held, true};
}

bool EngineNoiseFilter::finish() {
  return std::exchange(holding_, false);
}

}  // namespace cabinet::app
