// The app server alone on a folder, for a load generator to measure: prints
// its port, then serves until its standard input closes. The main thread runs
// the default main loop meanwhile, as the shell's does, so that a wake-up of
// it per request shows in its CPU time (printed on the way out, in ms).
//   cabinet-bench-origin-serve ROOT
#include <glib-unix.h>
#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "cabinet/origin/app_server.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
    return 2;
  }
  auto server = cabinet::origin::AppServer::start({.webRoot = argv[1], .port = 0});
  if (!server) {
    std::fprintf(stderr, "cannot serve %s: %s\n", argv[1], server.error().message.c_str());
    return 1;
  }
  std::printf("%d\n", (*server)->port());
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_fd_add(
      0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](gint fd, GIOCondition, gpointer loop) -> gboolean {
        char byte;
        if (::read(fd, &byte, 1) > 0) return G_SOURCE_CONTINUE;
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  const double ms = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
                    usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
  std::fprintf(stderr, "main-thread-cpu-ms %.1f\n", ms);
  return 0;
}
