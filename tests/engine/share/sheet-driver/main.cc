// The shell with its share sheets driven by the engine tests' scripts.
#include "cabinet/app/application.h"
#include "share_sheet_driver.h"

int main(int argc, char** argv) {
  static cabinet::share::ShareSheetDriver driver;
  cabinet::share::setShareSheetObserver(&driver);
  return cabinet::app::runApplication(argc, argv);
}
