/*
 * Gathers the URLs a scene is asked to open, from its connection options, from URL contexts or
 * from a single user activity.
 */
#include "cabinet/bridge/scene_events.h"

namespace cabinet::bridge {

std::vector<std::string> urlsToOpen(const SceneConnectionOptions& options) {
  // URL contexts come first, then the activities' web pages, each in the order given; repeats are
  // kept.
  std::vector<std::string> urls = urlsToOpen(options.urlContexts);
  for (const UserActivity& activity : options.userActivities)
    if (activity.webpageUrl) urls.push_back(*activity.webpageUrl);
  return urls;
}

std::vector<std::string> urlsToOpen(const std::vector<UrlContext>& contexts) {
  std::vector<std::string> urls;
  urls.reserve(contexts.size());
  for (const UrlContext& context : contexts) urls.push_back(context.url);
  return urls;
}

std::vector<std::string> urlsToOpen(const UserActivity& activity) {
  if (!activity.webpageUrl) return {};
  return {*activity.webpageUrl};
}

}  // namespace cabinet::bridge
