#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cabinet::bridge {

struct UrlContext {
  std::string url;
};

struct UserActivity {
  std::string activityType;
  std::optional<std::string> webpageUrl;
};

// What a scene is launched with.
struct SceneConnectionOptions {
  std::vector<UrlContext> urlContexts;
  std::vector<UserActivity> userActivities;
};

// The URLs a scene event hands to the game as "appUrlOpen" events, in order:
// every URL context, unfiltered, and the web page URL of each user activity
// that has one.
std::vector<std::string> urlsToOpen(const SceneConnectionOptions& options);
std::vector<std::string> urlsToOpen(const std::vector<UrlContext>& contexts);
std::vector<std::string> urlsToOpen(const UserActivity& activity);

}  // namespace cabinet::bridge
