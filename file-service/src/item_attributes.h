#pragma once

#include <cstdint>
#include <string>

#include "cabinet/bridge/json.h"
#include "file_errors.h"

namespace cabinet::files {

// Whole milliseconds since the epoch, halves away from zero, computed from
// integer nanoseconds (so 1.0005 s is 1001); 0 for times before 1970.
std::uint64_t millisecondsSinceEpoch(std::int64_t seconds, std::uint32_t nanoseconds);

// The item attributes of the item itself at `path` (a symbolic link is not
// followed): {"name", "type", "size", "ctime" (birth time, 0 when the file
// system keeps none), "mtime", "uri"}.
Outcome<bridge::Json> itemAttributes(const std::string& path, const std::string& name,
                                     const std::string& uri);

}  // namespace cabinet::files
