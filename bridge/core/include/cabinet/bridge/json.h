#pragma once

#include <nlohmann/json.hpp>

namespace cabinet::bridge {

// Options, results and event payloads are plain JSON values.
using Json = nlohmann::json;

}  // namespace cabinet::bridge
