#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "share_sheet.h"

namespace cabinet::share {

// Drives share sheets in test runs only. When CABINET_SHARE_TEST_ACTIONS names
// a JSON file, each presented sheet takes the next script of its array:
//   {"expectForm": "popover"|"sheet", "screenshot": "name.png",
//    "awaitRefusal": true, "resizeWindow": [w, h],
//    "do": "copy"|"open"|"email"|"save"|"cancel"|"escape"|"clickOutside"|"closeWindow",
//    "saveTo": "/path", "expectClipboard": {"text": "...", "uris": ["..."]}}
// run in that order. A failed expectation ends the sheet with an error whose
// underlying message says why, so the page sees it. Screenshots go to
// CABINET_TEST_ARTIFACTS (or the working folder). Without the variable every
// member does nothing but pass the outcome on.
class ShareSheetTestHook {
 public:
  static void sheetPresented(const std::shared_ptr<ShareSheet>& sheet);
  static void refusalSeen();
  static void fileChooserShown(GtkFileChooser* chooser);
  static void beforeReport(ShareSheet& sheet, const ShareOutcome& outcome,
                           ShareSheet::OutcomeHandler report);
};

}  // namespace cabinet::share
