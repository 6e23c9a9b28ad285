#pragma once

#include "cabinet/bridge/json.h"
#include "file_errors.h"
#include "path_resolution.h"

namespace cabinet::files {

// The item operations. Each checks and acts on the decoded paths of its
// resolved URLs and answers a bridge result (possibly with no keys).

Outcome<bridge::Json> deleteItem(const ResolvedUrl& target);
Outcome<bridge::Json> makeDirectory(const ResolvedUrl& target, bool recursive);
Outcome<bridge::Json> removeDirectory(const ResolvedUrl& target, bool recursive);
Outcome<bridge::Json> listDirectory(const ResolvedUrl& target);
Outcome<bridge::Json> statItem(const ResolvedUrl& target);

// Moves or copies `source` to `destination`. An existing file there is
// replaced in one step (rename(2)), so a failure never leaves it gone; an
// existing directory there is never replaced.
Outcome<bridge::Json> moveItem(const ResolvedUrl& source, const ResolvedUrl& destination);
Outcome<bridge::Json> copyItem(const ResolvedUrl& source, const ResolvedUrl& destination);

}  // namespace cabinet::files
