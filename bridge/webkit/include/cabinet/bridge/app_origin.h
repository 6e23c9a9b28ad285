#pragma once

#include <string_view>

namespace cabinet::bridge {

// The app's own origin: bundled content is served at cabinet://app/.
inline constexpr std::string_view kAppScheme = "cabinet";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kAppOrigin = "cabinet://app";
inline constexpr std::string_view kAppIndexUrl = "cabinet://app/index.html";

}  // namespace cabinet::bridge
