#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "cabinet/share/share_outcome.h"
#include "cabinet/share/share_request.h"

namespace cabinet::share {

// One thing the user can do with the items; `id` is what "activityType" says.
struct Activity {
  std::string id;
  std::string label;
};

// The activities that fit these items, in the order the sheet shows them:
// copy always, open with a URL item, email where xdg-email is installed, save
// with a local file item.
std::vector<Activity> availableActivities(const ShareRequest& request);

// Runs an activity; `done` is called once on the main thread with its outcome.
// `parent` is the window dialogs of the activity are shown over.
using ActivityDone = std::function<void(const ShareOutcome&)>;
void runActivity(const std::string& id, const ShareRequest& request, GtkWindow* parent,
                 ActivityDone done);

}  // namespace cabinet::share
