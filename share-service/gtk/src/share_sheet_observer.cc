/*
 * Holds the one observer pointer of the process, neither owned nor locked; setting it again
 * replaces the last.
 */
#include "share_sheet_observer.h"

namespace cabinet::share {
namespace {

ShareSheetObserver* installed = nullptr;

}  // namespace

void setShareSheetObserver(ShareSheetObserver* observer) {
  installed = observer;
}

ShareSheetObserver* shareSheetObserver() {
  return installed;
}

}  // namespace cabinet::share
