#include <sys/resource.h>

#include "cabinet/app/application.h"

int main(int argc, char** argv) {
  // The engine, its processes and the game's server all take descriptors;
  // the soft limit (often 1,024) is only a default, the hard one the cap.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  return cabinet::app::runApplication(argc, argv);
}
