#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "cabinet/share/share_outcome.h"
#include "share_sheet.h"

namespace cabinet::share {

// Watches the share sheets of the process: a test build installs one to drive
// them; the shell itself has none. Main thread only.
class ShareSheetObserver {
 public:
  virtual ~ShareSheetObserver() = default;
  virtual void sheetPresented(const std::shared_ptr<ShareSheet>& sheet) = 0;
  // A share was refused because another sheet is on screen.
  virtual void shareRefused() = 0;
  virtual void fileChooserShown(GtkFileChooser* chooser) = 0;
  // Hands the sheet's outcome to `report` (never empty), now or later.
  virtual void sheetFinished(ShareSheet& sheet, const ShareOutcome& outcome,
                             ShareSheet::OutcomeHandler report) = 0;
};

// The observer stays with the caller and must outlive every sheet; null for
// none. Set before the first sheet is presented.
void setShareSheetObserver(ShareSheetObserver* observer);
ShareSheetObserver* shareSheetObserver();

}  // namespace cabinet::share
