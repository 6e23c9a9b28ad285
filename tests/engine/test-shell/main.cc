// The shell with the test-only "Probe" service beside the shipped ones.
#include <memory>

#include "cabinet/app/application.h"
#include "probe_service.h"

int main(int argc, char** argv) {
  return cabinet::app::runApplication(argc, argv, {[](cabinet::bridge::HostController&) {
                                        return std::make_shared<cabinet::testing::ProbeService>();
                                      }});
}
