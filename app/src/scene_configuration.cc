// The application delegate's answer for a connecting scene, in a file of its
// own so that the scene delegate's tests link it without the application.
#include "app_delegate.h"

namespace cabinet::app {

SceneConfiguration configurationForConnecting(const SceneSession& session) {
  return {"Default Configuration", session.role};
}

}  // namespace cabinet::app
