// The shell with the test-only "Probe" and "PageMedia" services beside the
// shipped ones.
#include <memory>

#include "cabinet/app/application.h"
#include "page_media_probe.h"
#include "probe_service.h"

int main(int argc, char** argv) {
  return cabinet::app::runApplication(
      argc, argv,
      {[](cabinet::bridge::HostController&) {
         return std::make_shared<cabinet::testing::ProbeService>();
       },
       [](cabinet::bridge::HostController& host) {
         return std::make_shared<cabinet::testing::PageMediaProbe>(host);
       }});
}
