// The owner check against the load it guards. Median of several rounds:
//   check: one PeerOwnerLookup::ownerOf on a live loopback connection;
//   load: 1,000 files of 16 KiB from the app server, a new connection each.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cabinet/origin/app_server.h"
#include "cabinet/origin/peer_owner.h"

namespace {

using Clock = std::chrono::steady_clock;
// Also the number of checks that the share at the end charges to one load, one for each
// connection.
constexpr int kFiles = 1000;
constexpr std::size_t kFileBytes = 16 * 1024;

// Sorts its own copy, so the caller's order stays. Five rounds give index 2, the middle one; an
// even count would give the upper of the two middle values. The list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Gives a blocking connection to the loopback address, which the caller closes. A refused
// connection ends the program, so callers need no error path.
int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  return fd;
}

// One GET on a connection of its own, read to the server's close.
std::size_t fetch(int port, const std::string& request) {
  const int fd = connectTo(port);
  // With MSG_NOSIGNAL a connection closed by the server shows as an error here instead of ending
  // the process with SIGPIPE.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) std::exit(1);
  std::size_t total = 0;
  char buffer[65536];
  // Ends on 0, the server's close, or on an error. The request must therefore ask for "Connection:
  // close", or the loop would wait on a connection kept open. The total includes the response
  // headers.
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
    total += static_cast<std::size_t>(n);
  ::close(fd);
  return total;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "cabinet-bench-origin-XXXXXX").string();
  // Fills in the X's of pattern, which is why root is taken from it afterwards.
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  const std::string content(kFileBytes, 'x');
  for (int i = 0; i < kFiles; ++i) std::ofstream(root / (std::to_string(i) + ".bin")) << content;

  auto started = cabinet::origin::AppServer::start({.webRoot = root});
  if (!started) {
    std::fprintf(stderr, "bench/origin: %s\n", started.error().message.c_str());
    return 1;
  }
  const int port = started.value()->port();
  const std::string host = "127.0.0.1:" + std::to_string(port);

  std::vector<double> loads;
  for (int round = 0; round < 5; ++round) {
    const auto begin = Clock::now();
    std::size_t bytes = 0;
    for (int i = 0; i < kFiles; ++i) {
      bytes += fetch(port, "GET /" + std::to_string(i) + ".bin HTTP/1.1\r\nHost: " + host +
                               "\r\nConnection: close\r\n\r\n");
    }
    // Headers are counted too, so this is a lower bound: 1,000 files of 16,384 bytes make at least
    // 16,384,000. It catches missing or cut answers, which would make the load look faster than it
    // is.
    if (bytes < kFiles * kFileBytes) {
      std::fprintf(stderr, "bench/origin: short load, %zu bytes\n", bytes);
      return 1;
    }
    loads.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }

  // The check as the server makes it, on a live connection of this process.
  auto lookup = cabinet::origin::PeerOwnerLookup::open();
  if (!lookup) return 1;
  const int fd = connectTo(port);
  // Named as the server sees the connection: its peer is this socket's own address, and its local
  // address is this socket's peer. Hence getsockname fills peer and getpeername fills local.
  sockaddr_in peer{}, local{};
  socklen_t length = sizeof peer;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&peer), &length);
  // The call above wrote the address's actual size into length, so it is set again for the next
  // one.
  length = sizeof local;
  ::getpeername(fd, reinterpret_cast<sockaddr*>(&local), &length);
  std::vector<double> checks;
  for (int round = 0; round < 5; ++round) {
    // One check is too short to time well alone, so a round times 5,000 and divides by that
    // number.
    constexpr int kChecks = 5000;
    const auto begin = Clock::now();
    for (int i = 0; i < kChecks; ++i) {
      auto owner = lookup.value().ownerOf(peer, local);
      // This process opened the connection, so the right answer is its own effective user; a
      // lookup that finds no owner also stops the benchmark.
      if (!owner || *owner != ::geteuid()) {
        std::fprintf(stderr, "bench/origin: the check failed\n");
        return 1;
      }
    }
    checks.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count() /
                     kChecks);
  }
  ::close(fd);
  // The server goes before the folder it serves from.
  started.value().reset();
  fs::remove_all(root);

  const double checkUs = median(checks);
  const double loadMs = median(loads);
  // One check for each connection, put in milliseconds and set against the load: 10 µs times 1,000
  // is 10 ms, which is 5% of a 200 ms load.
  const double percent = checkUs * kFiles / 1000.0 / loadMs * 100.0;
  std::printf("%-44s %12s\n", "origin owner check (medians of 5 rounds)", "");
  std::printf("%-44s %12.1f\n", "one check, us", checkUs);
  std::printf("%-44s %12.1f\n", "1,000 x 16 KiB, a connection each, ms", loadMs);
  std::printf("%-44s %12.2f\n", "checks' share of that load, %", percent);
  std::printf("figure origin_owner_check_us %.1f\n", checkUs);
  std::printf("figure origin_small_load_ms %.1f\n", loadMs);
  std::printf("figure origin_owner_check_share_percent %.2f\n", percent);
  return 0;
}
