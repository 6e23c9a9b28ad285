/*
 * Turns a share request into what the copy and email activities and file handling need, walking
 * the items in order and leaving the request unchanged.
 */
#include "cabinet/share/share_payloads.h"

namespace cabinet::share {
namespace {

// The break goes before the line, so "a" and "b" give "a\nb" with none at the end. An empty first
// line leaves no trace.
void appendLine(std::string& to, const std::string& line) {
  if (!to.empty()) to += '\n';
  to += line;
}

}  // namespace

ClipboardPayload clipboardPayload(const ShareRequest& request) {
  ClipboardPayload payload;
  std::string urlLines;
  for (const ShareItem& item : request.items) {
    if (item.kind == ShareItem::Kind::Text) {
      appendLine(payload.text, item.value);
    } else {
      // text/uri-list lines end in CRLF.
      payload.uriList += item.value + "\r\n";
      appendLine(urlLines, item.value);
    }
  }
  bool hasText = false;
  for (const ShareItem& item : request.items) hasText |= item.kind == ShareItem::Kind::Text;
  // With the text "hi" and one URL, the text stays "hi" and the URL is found in `uriList` alone.
  // An empty text item counts as text too, so the URLs do not replace it.
  if (!hasText) payload.text = urlLines;
  return payload;
}

std::vector<std::string> localFiles(const ShareRequest& request) {
  std::vector<std::string> files;
  for (const ShareItem& item : request.items) {
    if (item.kind != ShareItem::Kind::Url) continue;
    if (auto path = localPathOfUrl(item.value)) files.push_back(*path);
  }
  return files;
}

std::vector<std::string> emailCommand(const ShareRequest& request) {
  std::vector<std::string> argv{"xdg-email", "--utf8"};
  if (request.subject) {
    argv.push_back("--subject");
    argv.push_back(*request.subject);
  }
  std::string body;
  std::vector<std::string> attachments;
  for (const ShareItem& item : request.items) {
    if (item.kind == ShareItem::Kind::Url) {
      // A file URL that names another host has no local path and falls through to the body.
      if (auto path = localPathOfUrl(item.value)) {
        attachments.push_back(*path);
        continue;
      }
    }
    appendLine(body, item.value);
  }
  if (!body.empty()) {
    argv.push_back("--body");
    argv.push_back(body);
  }
  for (const std::string& path : attachments) {
    argv.push_back("--attach");
    argv.push_back(path);
  }
  return argv;
}

}  // namespace cabinet::share
