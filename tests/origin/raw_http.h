#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Requests as bytes on a socket, so that a test says exactly what goes on the
// wire (the way a hostile client would), and answers read back as sent.
namespace rawhttp {

struct Response {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case; the last of a name
  std::string body;                            // de-chunked
  bool complete = false;                       // the whole body came (closing chunk included)
  std::string statusLine;
  std::vector<std::pair<std::string, std::string>> fields;  // as sent, in order
};

struct Exchange {
  std::vector<Response> responses;
  bool closed = false;  // the server ended the connection
};

// A connected socket to 127.0.0.1:port, or -1.
inline int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool sendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until the server closes or `patienceSeconds` pass without a byte.
inline std::string readAll(int fd, int patienceSeconds, bool* closed) {
  timeval timeout{.tv_sec = patienceSeconds, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string in;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      in.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    *closed = n == 0 || errno == ECONNRESET;
    return in;
  }
}

// Splits what came back into responses; `head` when they answer HEAD (no bodies).
inline std::vector<Response> parse(std::string in, bool head) {
  std::vector<Response> responses;
  while (in.compare(0, 5, "HTTP/") == 0) {
    const auto end = in.find("\r\n\r\n");
    if (end == std::string::npos) break;
    Response response;
    response.status = std::atoi(in.c_str() + in.find(' ') + 1);
    response.statusLine = in.substr(0, in.find("\r\n"));
    std::size_t line = in.find("\r\n") + 2;
    while (line < end) {
      const auto next = in.find("\r\n", line);
      const std::string field = in.substr(line, next - line);
      const auto colon = field.find(':');
      std::string name = field.substr(0, colon);
      std::string value = colon == std::string::npos ? "" : field.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      response.fields.emplace_back(name, value);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      response.headers[name] = value;
      line = next + 2;
    }
    in.erase(0, end + 4);
    // Looked up without adding the name: a row may check that it is absent.
    const auto field = [&response](const char* name) {
      const auto found = response.headers.find(name);
      return found == response.headers.end() ? std::string() : found->second;
    };
    if (head) {
      response.complete = true;
    } else if (field("transfer-encoding") == "chunked") {
      for (;;) {
        const auto size_end = in.find("\r\n");
        if (size_end == std::string::npos) break;
        const std::size_t size = std::strtoul(in.c_str(), nullptr, 16);
        if (in.size() < size_end + 2 + size + 2) break;
        response.body += in.substr(size_end + 2, size);
        in.erase(0, size_end + 2 + size + 2);
        if (size == 0) {
          response.complete = true;
          break;
        }
      }
    } else {
      const std::size_t length = std::strtoul(field("content-length").c_str(), nullptr, 10);
      response.body = in.substr(0, length);
      response.complete = in.size() >= length;
      in.erase(0, length);
    }
    responses.push_back(std::move(response));
  }
  return responses;
}

// Sends `request` on a new connection and reads every answer until the
// server closes, or until it has been quiet for `patienceSeconds`.
inline Exchange exchange(int port, const std::string& request, bool head = false,
                         int patienceSeconds = 5) {
  Exchange result;
  const int fd = connectTo(port);
  if (fd < 0) return result;
  if (sendAll(fd, request))
    result.responses = parse(readAll(fd, patienceSeconds, &result.closed), head);
  ::close(fd);
  return result;
}

}  // namespace rawhttp
