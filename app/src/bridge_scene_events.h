#pragma once

#include "scene.h"

namespace cabinet::app {

// Hands scene events to the web bridge's shared scene-event forwarder.
class BridgeSceneEvents final : public SceneEvents {
 public:
  void sceneWillConnect(Scene& scene, const SceneSession& session,
                        const SceneConnectionOptions& options) override;
  void openUrlContexts(Scene& scene, const std::vector<UrlContext>& contexts) override;
  void continueUserActivity(Scene& scene, const UserActivity& activity) override;
};

}  // namespace cabinet::app
