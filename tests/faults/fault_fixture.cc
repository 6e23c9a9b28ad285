/*
 * Gives the fault tests a temporary storage container, a local download source and a way to
 * collect answers. Container::call goes through callAll, which runs the service's handler on the
 * calling thread and then waits on a fresh AnswerLog, because the final answer may come from
 * another thread. BodyServer feeds downloads from its own thread until its stop flag is set.
 * codeOf and messageOf turn an answer into text that tests can compare.
 */
#include "fault_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace cabinet::faults {

// The id can be ignored because callAll makes a new log for each call.
void AnswerLog::deliver(std::uint64_t, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
  changed_.notify_all();
}

// A keep-alive answer does not end the wait: after two of them and a final one, all three are
// returned. On a timeout the list may be empty or end with a keep-alive answer.
std::vector<Answer> AnswerLog::waitForFinal(int seconds) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(seconds),
                    [this] { return !answers_.empty() && !answers_.back().keepAlive; });
  return answers_;
}

BodyServer::BodyServer(std::size_t bodySize) : bodySize_(bodySize) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed port makes bind choose a free one, and getsockname writes it back into the address.
  // On failure no thread starts.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "no listening socket on 127.0.0.1";
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

BodyServer::~BodyServer() {
  // The listener is closed only after the join, since the thread polls it until it sees the flag.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

std::string BodyServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void BodyServer::serve() {
  const std::string chunk(64 * 1024, 'd');
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    // The 50 ms timeout lets an idle server notice the stop flag.
    if (::poll(&ready, 1, 50) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string request;
    char buffer[4096];
    // Reads up to the blank line that ends the headers; the path is not examined, so every URL
    // gets the same body.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodySize_) +
                             "\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a client that hung up mid-download into a failed send instead of a
    // SIGPIPE that would end the test process.
    bool ok = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
    for (std::size_t sent = 0; ok && sent < bodySize_;) {
      // With full sends, a 150000-byte body goes out as 65536, 65536 and 18928. After a short send
      // the next piece can start at the chunk's beginning again, as all its bytes are equal.
      const std::size_t piece = std::min(chunk.size(), bodySize_ - sent);
      const ssize_t put = ::send(client, chunk.data(), piece, MSG_NOSIGNAL);
      ok = put > 0;
      if (ok) sent += static_cast<std::size_t>(put);
    }
    ::close(client);
  }
}

Container::Container() {
  // mkdtemp replaces the X characters in place, so it needs a writable string.
  std::string pattern = (fs::temp_directory_path() / "cabinet-faults-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  root_ = pattern;
  for (const char* dir : {"Documents", "Library/Caches", "tmp"})
    fs::create_directories(root_ / dir);
  service_ = std::make_shared<files::FileService>(root_, std::make_shared<files::DownloadEngine>());
  service_->load();
}

Container::~Container() {
  service_.reset();  // its downloader ends its transfers first
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::vector<Answer> Container::callAll(const std::string& method, Json options) {
  auto log = std::make_shared<AnswerLog>();
  {
    // This scope drops the local reference to the call before the wait; the log is held
    // separately.
    auto call =
        std::make_shared<bridge::Call>(++ids_, "Filesystem", method, std::move(options), log);
    const auto* entry = service_->findMethod(method);
    if (entry == nullptr) {
      ADD_FAILURE() << "no method " << method;
      return {};
    }
    entry->handler(call);
  }
  return log->waitForFinal();
}

Answer Container::call(const std::string& method, Json options) {
  auto answers = callAll(method, std::move(options));
  EXPECT_EQ(answers.size(), 1u) << method;
  if (answers.empty()) return Answer{bridge::BridgeError{"no answer", "<none>", {}, {}}, false};
  return std::move(answers.back());
}

// Replaces an existing file. The temporary stream closes at the end of the statement, so the data
// is flushed before returning.
void Container::put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, just like an empty one.
std::string Container::contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Container::names(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code error;
  // With the error code, a folder that cannot be opened yields no entries instead of throwing. The
  // order of names is unspecified.
  for (const auto& entry : fs::directory_iterator(folder, error))
    out.push_back(entry.path().filename().string());
  return out;
}

std::string codeOf(const Answer& answer) {
  if (!answer.isError()) return "<resolved>";
  return answer.error()->code.value_or("<no code>");
}

std::string messageOf(const Answer& answer) {
  return answer.isError() ? answer.error()->message : "";
}

}  // namespace cabinet::faults
