// The shell with the probe service and a "Bench" service that reports memory
// and the benchmark's mode, for bench/bridge/run; in a start-up run it also
// prints the time of each step of the start.
#include <cstdlib>
#include <memory>
#include <string_view>

#include "cabinet/app/application.h"
#include "probe_service.h"
#include "process_memory.h"
#include "startup_steps.h"

namespace {

using namespace cabinet::bridge;

class BenchService : public Service {
 public:
  BenchService() : Service("Bench", "BenchService") {
    addMethod("memory", ReturnKind::Promise,
              [](const CallPtr& call) { call->resolve(cabinet::bench::memoryReport()); });
    addMethod("mode", ReturnKind::Promise, [](const CallPtr& call) {
      const char* mode = std::getenv("CABINET_BENCH_MODE");
      call->resolve(Json{{"mode", mode ? mode : ""}});
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Only a start-up run prints its steps: they are read per start.
  const char* mode = std::getenv("CABINET_BENCH_MODE");
  if (mode && std::string_view(mode) == "startup") cabinet::bench::watchStartupSteps();
  return cabinet::app::runApplication(
      argc, argv,
      {[](HostController&) { return std::make_shared<cabinet::testing::ProbeService>(); },
       [](HostController&) { return std::make_shared<BenchService>(); }});
}
