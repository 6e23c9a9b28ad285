#pragma once

#include <string>
#include <vector>

#include "cabinet/share/share_request.h"

namespace cabinet::share {

// What "copy" puts on the clipboard: the text items as text (the URLs, one a
// line, when there is no text item) and the URL items as a text/uri-list.
struct ClipboardPayload {
  std::string text;
  std::string uriList;  // empty when there is no URL item
};
ClipboardPayload clipboardPayload(const ShareRequest& request);

// The argv of "email": xdg-email with the subject, the texts and non-file URLs
// in the body and the local files attached.
std::vector<std::string> emailCommand(const ShareRequest& request);

// The URL items that are local files, as paths, in item order.
std::vector<std::string> localFiles(const ShareRequest& request);

}  // namespace cabinet::share
