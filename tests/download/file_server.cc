// A small HTTP/1.1 file server for in-engine tests and benchmarks: serves the
// files of one folder on 127.0.0.1 with sendfile(2), one thread per
// connection, and prints its port on standard output.
//
//   cabinet-download-file-server ROOT
//
// GET /NAME        the file ROOT/NAME (no folders), with its length; a query
//                  is ignored
// GET /status/N    status N, a short body
// GET /chunked/NAME the file ROOT/NAME in 4 KiB chunks, no stated length
// GET /requests     how many request heads arrived so far, this one included
// Every answer allows any origin, so a page can fetch the same bytes.
// Anything else is answered 404.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Whatever arrives counts, even a head no route answers.
std::atomic<unsigned long> requestHeads{0};

// Loops because send may take only part of the bytes. False means the answer may have been cut
// short, so serve then closes the connection: the client could no longer tell where the next
// answer begins.
bool sendAll(int socket, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return. Without it SIGPIPE would
    // end the whole process, and every other connection with it.
    ssize_t sent = ::send(socket, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    at += static_cast<std::size_t>(sent);
  }
  return true;
}

// The length is taken from the finished body, so the two cannot drift apart: 404 gives "status
// 404\n" and a Content-Length of 11.
bool sendStatus(int socket, int status, bool keepAlive) {
  std::string body = "status " + std::to_string(status) + "\n";
  return sendAll(socket,
                 "HTTP/1.1 " + std::to_string(status) +
                     " Status\r\nAccess-Control-Allow-Origin: *\r\nContent-Type: text/plain\r\n"
                     "Content-Length: " +
                     std::to_string(body.size()) +
                     (keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + body);
}

bool sendFile(int socket, const std::string& root, const std::string& name, bool keepAlive) {
  // With no slash and no leading dot, the joined path names a direct entry of root, so ".." and
  // hidden files get 404.
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
    return sendStatus(socket, 404, keepAlive);
  int file = ::open((root + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // A directory can be opened read-only too, so the type is checked before any 200 is sent.
  if (file < 0 || ::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (file >= 0) ::close(file);
    return sendStatus(socket, 404, keepAlive);
  }
  bool ok = sendAll(socket,
                    "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\n"
                    "Content-Type: application/octet-stream\r\n"
                    "Content-Length: " +
                        std::to_string(info.st_size) +
                        (keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n"));
  // sendfile advances offset itself, so each round asks only for what is left of the length
  // already promised in the head.
  off_t offset = 0;
  while (ok && offset < info.st_size) {
    ssize_t sent =
        ::sendfile(socket, file, &offset, static_cast<std::size_t>(info.st_size - offset));
    // Zero means the file became shorter than the stated length. Failing closes the connection,
    // where the client would otherwise wait for bytes that never come.
    if (sent <= 0) ok = false;
  }
  ::close(file);
  return ok;
}

bool sendChunked(int socket, const std::string& root, const std::string& name, bool keepAlive) {
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
    return sendStatus(socket, 404, keepAlive);
  int file = ::open((root + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return sendStatus(socket, 404, keepAlive);
  bool ok = sendAll(socket,
                    "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\n"
                    "Content-Type: application/octet-stream\r\nTransfer-Encoding: chunked" +
                        std::string(keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n"));
  char piece[4096];
  while (ok) {
    ssize_t got = ::read(file, piece, sizeof piece);
    if (got <= 0) break;
    char size[32];
    // Chunk sizes are hexadecimal: a full piece of 4096 bytes is announced as "1000", one of 10
    // bytes as "a".
    std::snprintf(size, sizeof size, "%zx\r\n", static_cast<std::size_t>(got));
    ok = sendAll(socket, size + std::string(piece, static_cast<std::size_t>(got)) + "\r\n");
  }
  ::close(file);
  // The zero-size chunk marks the end of the body, which a client on a kept connection cannot
  // detect otherwise. An empty file sends nothing but this.
  return ok && sendAll(socket, "0\r\n\r\n");
}

// Runs on its own thread and owns the socket, closing it on both ways out. root is a copy, so it
// does not depend on the caller's string.
void serve(int socket, std::string root) {
  std::string pending;
  char buffer[8192];
  for (;;) {
    std::size_t end;
    // A head may arrive in several reads, and one read may hold several heads, so pending outlives
    // each round and is searched before receiving more.
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
      if (got <= 0) {
        ::close(socket);
        return;
      }
      pending.append(buffer, static_cast<std::size_t>(got));
    }
    std::string head = pending.substr(0, end);
    pending.erase(0, end + 4);
    // The value is taken from the increment itself, so /requests reports its own position even
    // when other threads count at the same moment.
    unsigned long seen = ++requestHeads;
    std::size_t space = head.find(' ');
    std::size_t second = head.find(' ', space + 1);
    std::string method = head.substr(0, space);
    // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, which gives the four characters "/a?b";
    // the next line cuts that to "/a".
    std::string target = head.substr(space + 1, second - space - 1);
    target = target.substr(0, target.find('?'));
    bool keepAlive = head.find("Connection: close") == std::string::npos;
    bool ok;
    if (method != "GET") {
      ok = sendStatus(socket, 405, keepAlive);
    } else if (target.rfind("/status/", 0) == 0) {
      // 8 is the length of "/status/", so "/status/503" yields 503.
      ok = sendStatus(socket, std::atoi(target.c_str() + 8), keepAlive);
    } else if (target.rfind("/chunked/", 0) == 0) {
      ok = sendChunked(socket, root, target.substr(9), keepAlive);
    } else if (target == "/requests") {
      std::string body = std::to_string(seen);
      ok = sendAll(socket,
                   "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\n"
                   "Cache-Control: no-store\r\nContent-Type: text/plain\r\n"
                   "Content-Length: " +
                       std::to_string(body.size()) +
                       (keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + body);
    } else {
      ok = sendFile(socket, root, target.substr(1), keepAlive);
    }
    if (!ok || !keepAlive) break;
  }
  ::close(socket);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
    return 2;
  }
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays zero, so the kernel picks a free one at bind and getsockname reads it back into
  // address.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 128) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    return 1;
  }
  std::printf("%u\n", ntohs(address.sin_port));
  // Output to a pipe is buffered and main never returns after this point, so without the flush a
  // waiting parent would not see the port.
  std::fflush(stdout);
  std::string root = argv[1];
  for (;;) {
    int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // Detached because nothing joins these threads: a std::thread destroyed while still joinable
    // ends the process.
    std::thread(serve, socket, root).detach();
  }
}
