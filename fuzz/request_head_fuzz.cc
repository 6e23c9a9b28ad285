// Whole request heads (method, target, header fields) sent on a socket to the
// real app server, over a web root with a dotfile and a link out of it, and a
// secret beside it. The input is the head, one line per "\n"; "$HOST" stands
// for the server's own Host; the head gets "Connection: close" last. Property: every answer is an
// HTTP response, and no answer ever holds the secret or the dotfile.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "cabinet/origin/app_server.h"
#include "compress.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  std::abort();
}

struct Site {
  fs::path base;
  std::unique_ptr<cabinet::origin::AppServer> server;
  std::string host;
  Site() {
    base = cabinet::fuzz::makeScratchFolder("request-head");
    const fs::path root = base / "root";
    fs::create_directories(root / "level");
    fs::create_directories(root / ".git");
    fs::create_directories(base / "outside");
    std::ofstream(root / "index.html") << "<p>home</p>";
    std::ofstream(root / "level" / "index.html") << "level";
    std::ofstream(root / "100%.txt") << "hundred";
    std::ofstream(root / ".env") << "DOTFILE-SECRET";
    std::ofstream(root / ".git" / "config") << "DOTFILE-SECRET";
    std::ofstream(base / "outside" / "secret.txt") << "OUTSIDE-SECRET";
    std::ofstream(root / "game.js.gz", std::ios::binary) << gzipOf("var a;") << gzipOf("var b;");
    std::ofstream(root / "broken.wasm.br", std::ios::binary) << "not brotli";
    fs::create_symlink("../outside/secret.txt", root / "leak.txt");
    fs::create_symlink(".env", root / "env.txt");
    auto started = cabinet::origin::AppServer::start({.webRoot = root});
    if (!started) fail("the server does not start: " + started.error().message);
    server = std::move(started.value());
    host = "127.0.0.1:" + std::to_string(server->port());
  }
  ~Site() {
    server.reset();
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
};

std::string headFrom(std::string_view input, const std::string& host) {
  std::string head;
  for (char c : input) {
    if (c == '\n') {
      head += "\r\n";
    } else {
      head.push_back(c);
    }
  }
  for (std::size_t at; (at = head.find("$HOST")) != std::string::npos;) head.replace(at, 5, host);
  // The last request asks to be the last: the server keeps a connection the
  // client has half-closed, and each input should end with its answers.
  return head + "\r\nConnection: close\r\n\r\n";
}

std::string exchange(int port, const std::string& bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    fail("the server no longer accepts");
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may close on a head it refuses
    sent += static_cast<std::size_t>(n);
  }
  // No more requests: a body the head promised ends here, so the server answers or closes.
  ::shutdown(fd, SHUT_WR);
  timeval timeout{.tv_sec = 10, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string in;
  char buffer[65536];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
    in.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return in;
}

}  // namespace

// libsoup 3.2 leaks the request line's copies when it answers an unknown
// Transfer-Encoding with 501 itself (soup_headers_parse_request, before any
// code of ours runs). GLib and libsoup have no frame pointers, so only a full
// unwind shows the leak's libsoup frames for the suppression to match.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
  return "leak:soup_headers_parse_request\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Site site;
  if (size > 16384) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string answer = exchange(site.server->port(), headFrom(input, site.host));
  if (!answer.empty() && answer.compare(0, 7, "HTTP/1.") != 0)
    fail("an answer that is no HTTP response: " + answer.substr(0, 40));
  if (answer.find("OUTSIDE-SECRET") != std::string::npos)
    fail("'" + std::string(input) + "' served the file outside the web root");
  if (answer.find("DOTFILE-SECRET") != std::string::npos)
    fail("'" + std::string(input) + "' served a dotfile");
  return 0;
}
