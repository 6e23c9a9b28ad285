#include "probe_service.h"

#include "cabinet/base/fd_io.h"
#include "loopback_http_server.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cabinet::testing {
namespace {

using bridge::BridgeError;
using bridge::CallPtr;
using bridge::Json;
using bridge::ReturnKind;
using bridge::UnderlyingError;

// "abc...z" repeated from `start`: a wrong offset anywhere shows. Filled by
// doubling copies, so making a large answer costs little next to carrying it.
std::string letters(std::int64_t length, std::int64_t start = 0) {
  std::string text(static_cast<std::size_t>(length), 'a');
  const std::size_t size = text.size();
  const std::size_t seed = std::min<std::size_t>(size, 26);
  for (std::size_t i = 0; i < seed; ++i)
    text[i] = static_cast<char>('a' + (start + static_cast<std::int64_t>(i)) % 26);
  for (std::size_t filled = seed; filled < size;) {
    const std::size_t copy = std::min(filled - filled % 26, size - filled);
    std::memcpy(text.data() + filled, text.data(), copy);
    filled += copy;
  }
  return text;
}

// Servers live until the process ends; tests start one or two.
std::vector<std::unique_ptr<LoopbackHttpServer>>& servers() {
  static std::vector<std::unique_ptr<LoopbackHttpServer>> list;
  return list;
}

}  // namespace

ProbeService::ProbeService() : Service("Probe", "ProbeService") {
  addMethod("echo", ReturnKind::Promise, [](const CallPtr& call) {
    call->resolve(Json{{"options", call->options()}});
  });
  addMethod("empty", ReturnKind::Promise, [](const CallPtr& call) { call->resolve(); });
  addMethod("fail", ReturnKind::Promise, [](const CallPtr& call) {
    BridgeError error;
    error.message = call->getString("message").value_or("The probe failed.");
    error.code = call->getString("code");
    if (call->getBool("withCause", false))
      error.underlying = UnderlyingError{"probe", 7, "underlying failure"};
    if (const Json* data = call->getObject("data")) error.data = *data;
    call->reject(std::move(error));
  });
  // Answers `count` intermediate results {index}, then the final {done, count}.
  addMethod("stream", ReturnKind::Callback, [](const CallPtr& call) {
    const auto count = call->getInt("count").value_or(3);
    for (std::int64_t i = 0; i < count; ++i) {
      call->setKeepAlive(true);
      call->resolve(Json{{"index", i}});
    }
    if (call->getBool("failAtEnd", false)) {
      call->reject("The stream broke.", "STREAM_BROKE");
      return;
    }
    call->setKeepAlive(false);
    call->resolve(Json{{"done", true}, {"count", count}});
  });
  // Sends `count` events `event` with {index, ...payload}, then answers.
  addMethod("emit", ReturnKind::Promise, [this](const CallPtr& call) {
    const auto count = call->getInt("count").value_or(1);
    const std::string event = call->getString("event").value_or("progress");
    for (std::int64_t i = 0; i < count; ++i) {
      Json payload = call->getObject("payload") ? *call->getObject("payload") : Json::object();
      payload["index"] = i;
      emit(event, std::move(payload));
    }
    call->resolve(Json{{"sent", count}});
  });
  // {data: a text of `length` characters}.
  addMethod("text", ReturnKind::Promise, [](const CallPtr& call) {
    const auto length = call->getInt("length").value_or(0);
    if (length < 0 || length > (std::int64_t{1} << 31)) {
      call->reject("length out of range");
      return;
    }
    call->resolve(Json{{"data", letters(length)}});
  });
  // {data: `length` letters with a byte that is not UTF-8 in the middle}.
  addMethod("badText", ReturnKind::Promise, [](const CallPtr& call) {
    std::string text = letters(call->getInt("length").value_or(100));
    if (!text.empty()) text[text.size() / 2] = '\xff';
    call->resolve(Json{{"data", std::move(text)}});
  });
  // `chunks` answers {data} of `chunkLength` characters each, then {done}.
  addMethod("textStream", ReturnKind::Callback, [](const CallPtr& call) {
    const auto chunks = call->getInt("chunks").value_or(1);
    const auto length = call->getInt("chunkLength").value_or(1024);
    for (std::int64_t i = 0; i < chunks; ++i) {
      call->setKeepAlive(true);
      call->resolve(Json{{"data", letters(length, i * length)}});
    }
    call->setKeepAlive(false);
    call->resolve(Json{{"done", true}});
  });
  // Starts a loopback HTTP server answering every request with {body, contentType}: {url}.
  addMethod("serveHttp", ReturnKind::Promise, [](const CallPtr& call) {
    auto server = LoopbackHttpServer::start(call->getString("body").value_or(""),
                                            call->getString("contentType").value_or("text/html"));
    if (!server) {
      call->reject("The loopback server did not start.");
      return;
    }
    call->resolve(Json{{"url", server->url()}});
    servers().push_back(std::move(server));
  });
  // {length: the UTF-8 bytes of the string option "data", check: its bytes summed}: a long
  // string sent without sending it back.
  addMethod("measure", ReturnKind::Promise, [](const CallPtr& call) {
    const Json* value = call->getValue("data");
    const std::string empty;
    const std::string& data =
        value && value->is_string() ? value->get_ref<const std::string&>() : empty;
    std::uint64_t sum = 0;
    for (unsigned char c : data) sum += c;
    call->resolve(Json{{"length", data.size()}, {"check", sum}});
  });
  // Writes {line} to standard error and ends the shell at once with {signal},
  // "SIGSEGV" or "SIGABRT", as a crash or a failed check would.
  addMethod("die", ReturnKind::Promise, [](const CallPtr& call) {
    const std::string line = call->getString("line").value_or("") + "\n";
    static_cast<void>(base::writeAll(STDERR_FILENO, line));
    const int signal = call->getString("signal").value_or("") == "SIGSEGV" ? SIGSEGV : SIGABRT;
    // The engine's own handler of SIGSEGV left out: the default action, death.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    call->reject("The shell did not die.");
  });
  // {n}: how many calls of this method came before; shows the order calls arrive in.
  addMethod("arrival", ReturnKind::Promise, [this](const CallPtr& call) {
    call->resolve(Json{{"n", arrivals_++}});
  });
  // Answers after `delayMs` from another thread: the answer may find its page gone.
  addMethod("later", ReturnKind::Promise, [](const CallPtr& call) {
    const auto delay = call->getInt("delayMs").value_or(100);
    std::thread([call, delay] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      call->resolve(Json{{"late", true}});
    }).detach();
  });
}

}  // namespace cabinet::testing
