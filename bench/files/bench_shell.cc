// The shell for the web-view benchmarks: the shipped services, the bridge's
// Probe service (a string of any length, the bridge's own transfer) and a
// "BenchMeter" service reading this process's memory.
#include <fstream>
#include <memory>
#include <string>

#include "cabinet/app/application.h"
#include "cabinet/bridge/service.h"
#include "probe_service.h"

namespace {

using cabinet::bridge::CallPtr;
using cabinet::bridge::Json;

// "VmRSS" and "VmHWM" of /proc/self/status, in bytes.
Json memory() {
  std::ifstream status("/proc/self/status");
  Json result = Json::object();
  for (std::string line; std::getline(status, line);) {
    for (const char* key : {"VmRSS", "VmHWM"}) {
      if (line.rfind(std::string(key) + ":", 0) == 0) {
        result[key] = std::stoll(line.substr(line.find(':') + 1)) * 1024;
      }
    }
  }
  return result;
}

class BenchMeter : public cabinet::bridge::Service {
 public:
  BenchMeter() : Service("BenchMeter", "BenchMeterService") {
    addMethod("memory", cabinet::bridge::ReturnKind::Promise,
              [](const CallPtr& call) { call->resolve(memory()); });
    // Starts the peak (VmHWM) again from the current size.
    addMethod("resetPeak", cabinet::bridge::ReturnKind::Promise, [](const CallPtr& call) {
      std::ofstream("/proc/self/clear_refs") << "5";
      call->resolve(memory());
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  return cabinet::app::runApplication(
      argc, argv,
      {[](cabinet::bridge::HostController&) {
         return std::make_shared<cabinet::testing::ProbeService>();
       },
       [](cabinet::bridge::HostController&) { return std::make_shared<BenchMeter>(); }});
}
