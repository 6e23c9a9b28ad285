#pragma once

#include <string>
#include <string_view>

namespace cabinet::app {

// The properties the sound server shows for the game's streams: its title
// and icon instead of the web process's name. PulseAudio's client library
// reads them from PULSE_PROP_OVERRIDE in each process that plays, and the web
// processes inherit the shell's environment. Settings already in that
// variable come after, so they win.
std::string soundStreamProperties(std::string_view title, std::string_view iconName,
                                  std::string_view existing);

}  // namespace cabinet::app
