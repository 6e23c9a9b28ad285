#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "share_sheet.h"
#include "share_sheet_observer.h"

namespace cabinet::share {

// Drives share sheets for the engine tests. When CABINET_SHARE_TEST_ACTIONS
// names a JSON file, each presented sheet takes the next script of its array:
//   {"expectForm": "popover"|"sheet", "screenshot": "name.png",
//    "expectDarkMiddle": most, "expectGameAround": least,
//    "awaitRefusal": true, "resizeWindow": [w, h],
//    "do": "copy"|"open"|"email"|"save"|"cancel"|"escape"|"clickOutside"|"closeWindow"|"keys",
//    "keys": ["Down", "Return"],
//    "saveTo": "/path", "expectClipboard": {"text": "...", "uris": ["..."]}}
// run in that order. "expectDarkMiddle" is the highest mean luminance (0 to
// 255) the middle of the sheet may have on screen, "expectGameAround" the
// lowest the window it covers may show around it; "keys" are pressed one
// after the other. A failed expectation ends the sheet with an error whose
// underlying message says why, so the page sees it. Screenshots go to
// CABINET_TEST_ARTIFACTS (or the working folder). Without the variable it only
// passes outcomes on.
class ShareSheetDriver final : public ShareSheetObserver {
 public:
  void sheetPresented(const std::shared_ptr<ShareSheet>& sheet) override;
  void shareRefused() override;
  void fileChooserShown(GtkFileChooser* chooser) override;
  void sheetFinished(ShareSheet& sheet, const ShareOutcome& outcome,
                     ShareSheet::OutcomeHandler report) override;
};

}  // namespace cabinet::share
