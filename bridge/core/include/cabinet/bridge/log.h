#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace cabinet::bridge {

// The bridge's log facility: one line made of several items joined by a single
// blank, ended by a newline. Goes to standard output unless a sink is set.
// Any thread; lines never interleave.
void logLine(std::initializer_list<std::string_view> items);

using LogSink = std::function<void(const std::string& line)>;  // line without newline
LogSink setLogSink(LogSink sink);  // empty: standard output. Returns the previous sink.

}  // namespace cabinet::bridge
