/*
 * Runs an AppServer on a loopback port over a temporary folder and checks what a libcurl client
 * receives from it: status, headers and body. The fixture writes the served files, starts the
 * server and keeps its address; tests build URLs from that address and send them through one
 * request helper. The helper makes a fresh curl handle per call, so no two calls share a
 * connection. Tests that need more files write them into the folder of the server already running,
 * before they ask for them.
 */
#include "cabinet/origin/app_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "compress.h"
#include "temp_root.h"

namespace cabinet::origin {
namespace {

struct HttpAnswer {
  // Stays 0 when the transfer fails, even if a status line had already arrived.
  long status = 0;
  // A name sent twice keeps its last value. Reading an absent name with [] gives an empty string,
  // so checks that must tell absent from empty use count().
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One request with the path sent exactly as written.
// `performed` is false when the transfer failed (the server ended the connection).
HttpAnswer request(const std::string& url, const std::string& range = "",
                   std::vector<std::string> extraHeaders = {}, const char* method = "GET",
                   bool* performed = nullptr) {
  HttpAnswer answer;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // By default curl folds dot segments before sending, so ../outside/secret.txt would leave as
  // outside/secret.txt and the server's own handling of such paths would go untested.
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  // CUSTOMREQUEST changes only the method word. Without NOBODY curl would wait after a HEAD for
  // the body that Content-Length announces and that never comes.
  if (std::string(method) == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_slist* headers = nullptr;
  // Sent as a plain header line, so curl neither checks nor rewrites the range.
  if (!range.empty()) headers = curl_slist_append(headers, ("Range: " + range).c_str());
  // A line for a header that curl would set itself, such as Host, replaces curl's own. Curl does
  // not copy the list, so it must live until the transfer is over.
  for (const auto& line : extraHeaders) headers = curl_slist_append(headers, line.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  // The unary plus turns the lambda into a plain function pointer. curl_easy_setopt is variadic
  // and would otherwise be handed the closure object.
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, n);
        // Any other count tells curl to abort the transfer. The unnamed size argument is always 1,
        // so n is the number of bytes.
        return n;
      });
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
  curl_easy_setopt(
      curl, CURLOPT_HEADERFUNCTION, +[](char* data, size_t, size_t n, void* out) {
        std::string line(data, n);
        // Curl calls this once per header line, the status line and the closing blank line
        // included; having no colon, those two are skipped. Splitting at the first colon leaves
        // later ones in the value.
        auto colon = line.find(':');
        if (colon != std::string::npos) {
          std::string name = line.substr(0, colon);
          // tolower is undefined for negative values, which a plain char may hold, hence the cast
          // to unsigned char first.
          for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          std::string value = line.substr(colon + 1);
          value.erase(0, value.find_first_not_of(' '));
          // After "Content-Length:" the rest is a space, 10 and the line end, which these two
          // steps cut to "10". For an empty value nothing is found, npos + 1 wraps to 0 and the
          // whole string is erased.
          value.erase(value.find_last_not_of("\r\n") + 1);
          (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
        }
        return n;
      });
  const bool ok = curl_easy_perform(curl) == CURLE_OK;
  if (ok) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  if (performed) *performed = ok;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

// Googletest builds a new fixture for every test, so each has its own folder and server. The
// folder is declared before the server and members are destroyed in reverse, so the server is gone
// before its files are.
class AppServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write(dir.root() / "digits.txt", "0123456789");
    dir.write(dir.root() / "tone.wav", "RIFF....WAVE");
    dir.write(dir.root() / "a b.txt", "spaced");
    dir.write(dir.outside() / "secret.txt", "secret");
    // A relative target is resolved from the folder that holds the link, so this relies on
    // outside() being a sibling of root() named "outside".
    std::filesystem::create_symlink("../outside/secret.txt", dir.root() / "leak.txt");
    auto started = AppServer::start({.webRoot = dir.root()});
    // A fatal failure here leaves SetUp before value() is touched, and googletest then skips the
    // test body.
    ASSERT_TRUE(started) << started.error().message;
    server = std::move(started.value());
    origin = server->origin();
    base = origin + "/";
  }

  TempRoot dir;
  std::unique_ptr<AppServer> server;
  std::string origin;  // http://127.0.0.1:PORT
  std::string base;    // http://127.0.0.1:PORT/
};

TEST_F(AppServerTest, OriginIsLoopback) {
  EXPECT_EQ(origin, "http://127.0.0.1:" + std::to_string(server->port()));
  // SetUp asks for no port, so the number comes from the server and must be the real one, not a
  // placeholder 0.
  EXPECT_GT(server->port(), 0);
}

TEST_F(AppServerTest, Requests) {
  struct Case {
    std::string url;
    std::string range;
    long status;              // kRefused: 404, or 400 from the HTTP library's own checks
    const char* contentType;  // nullptr: not checked
    const char* body;         // nullptr: not checked
  };
  // No HTTP status is negative, so the marker cannot be mistaken for an expected answer.
  constexpr long kRefused = -1;
  // Ranges include both ends: bytes=3-5 of the ten digits is "345", bytes=-2 is the last two, and
  // bytes=10- starts one past the last offset, 9, hence 416. The bare base URL is 404 because
  // SetUp writes no index page. SetUp makes no folder "sub" either, yet sub/../digits.txt is
  // expected to reach the file.
  const Case cases[] = {
      {base + "digits.txt", "", 200, "text/plain; charset=utf-8", "0123456789"},
      {base + "tone.wav", "", 200, "audio/wav", "RIFF....WAVE"},
      {base + "a%20b.txt", "", 200, nullptr, "spaced"},
      {base + "digits.txt", "bytes=3-5", 206, nullptr, "345"},
      {base + "digits.txt", "bytes=-2", 206, nullptr, "89"},
      {base + "digits.txt", "bytes=10-", 416, nullptr, nullptr},
      {base + "missing.txt", "", 404, nullptr, nullptr},
      {base + "leak.txt", "", 404, nullptr, nullptr},
      {base + "%2e%2e/outside/secret.txt", "", kRefused, nullptr, nullptr},
      {base + "..%2foutside%2fsecret.txt", "", kRefused, nullptr, nullptr},
      {base + "../outside/secret.txt", "", kRefused, nullptr, nullptr},
      {base + "sub/../digits.txt", "", 200, nullptr, "0123456789"},
      {base, "", 404, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " [" + c.range + "]");
    HttpAnswer answer = request(c.url, c.range);
    // Either status will do, but the body must not hold the content of the outside file. The
    // continue keeps -1 from being compared with a real status below.
    if (c.status == kRefused) {
      EXPECT_TRUE(answer.status == 404 || answer.status == 400) << answer.status;
      EXPECT_EQ(answer.body.find("secret"), std::string::npos);
      continue;
    }
    EXPECT_EQ(answer.status, c.status);
    if (c.contentType) {
      EXPECT_EQ(answer.headers["content-type"], c.contentType);
    }
    if (c.body) {
      EXPECT_EQ(answer.body, c.body);
    }
  }
}

TEST_F(AppServerTest, SeekableHeaders) {
  HttpAnswer whole = request(base + "digits.txt");
  EXPECT_EQ(whole.headers["accept-ranges"], "bytes");
  EXPECT_EQ(whole.headers["content-length"], "10");

  HttpAnswer part = request(base + "digits.txt", "bytes=3-5");
  // The last offset is included, so the length is 5 - 3 + 1 = 3; the 10 after the slash is the
  // size of the whole file.
  EXPECT_EQ(part.headers["content-range"], "bytes 3-5/10");
  EXPECT_EQ(part.headers["content-length"], "3");

  HttpAnswer refused = request(base + "digits.txt", "bytes=10-");
  // With no range to name, a 416 puts a star in its place and still tells the client the size.
  EXPECT_EQ(refused.headers["content-range"], "bytes */10");

  // HEAD must announce the length a GET would have, with no bytes following.
  HttpAnswer head = request(base + "digits.txt", "", {}, "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["content-length"], "10");
  EXPECT_EQ(head.body, "");

  // OPTIONS is refused like the others, so a browser's cross-origin preflight gets no permission
  // from it.
  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(request(base + "digits.txt", "", {}, method).status, 405);
  }
}

// A page of another site that reaches the port under a name of its own (DNS
// rebinding) must get nothing.
TEST_F(AppServerTest, AnswersOnlyItsOwnHost) {
  const std::string port = std::to_string(server->port());
  struct Case {
    std::string host;
    long status;
  };
  // Only the exact address and port pass. localhost leads to the same machine but is another
  // origin, and an address without a port means port 80. The 421 rows are well-formed hosts that
  // are not this server's; the 400 rows are malformed.
  const Case cases[] = {
      {"127.0.0.1:" + port, 200},
      {"localhost:" + port, 421},
      {"evil.example:" + port, 421},
      {"127.0.0.1", 421},
      {"127.0.0.1:1", 421},
      {"127.0.0.1:" + port + ".", 400},
      {"127.0.0.1:" + port + " x", 400},  // refused by the HTTP library itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    // The connection still goes to the address in the URL; only the Host line differs between
    // cases.
    HttpAnswer answer = request(base + "digits.txt", "", {"Host: " + c.host});
    EXPECT_EQ(answer.status, c.status);
    if (c.status != 200) {
      EXPECT_EQ(answer.body.find("0123456789"), std::string::npos);
    }
  }
}

TEST_F(AppServerTest, IsolationAndCachingHeaders) {
  HttpAnswer answer = request(base + "digits.txt");
  EXPECT_EQ(answer.headers["cross-origin-opener-policy"], "same-origin");
  EXPECT_EQ(answer.headers["cross-origin-embedder-policy"], "require-corp");
  EXPECT_EQ(answer.headers["cross-origin-resource-policy"], "cross-origin");
  EXPECT_EQ(answer.headers["cache-control"], "no-store");
  // Without this header a browser does not let scripts of other origins read the answer, although
  // the resource policy above lets them embed it.
  EXPECT_EQ(answer.headers.count("access-control-allow-origin"), 0u);
  EXPECT_EQ(request(base + "missing.txt").headers["cross-origin-embedder-policy"], "require-corp");

  // A second server beside the fixture's, on a port of its own, over the same folder. Only the
  // opener and embedder policies depend on the flag.
  auto open = AppServer::start({.webRoot = dir.root(), .crossOriginIsolated = false});
  ASSERT_TRUE(open) << open.error().message;
  HttpAnswer plain = request(open.value()->origin() + "/digits.txt");
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.headers.count("cross-origin-embedder-policy"), 0u);
  EXPECT_EQ(plain.headers.count("cross-origin-opener-policy"), 0u);

  // Turned on while it serves (a game that reached for shared memory): every
  // answer from then on, on connections already open too.
  open.value()->setCrossOriginIsolated(true);
  // One path that is served and one that is not, since error answers must carry the policies as
  // well.
  for (const char* path : {"/digits.txt", "/missing.txt"}) {
    HttpAnswer isolated = request(open.value()->origin() + path);
    EXPECT_EQ(isolated.headers["cross-origin-opener-policy"], "same-origin") << path;
    EXPECT_EQ(isolated.headers["cross-origin-embedder-policy"], "require-corp") << path;
  }
}

// A failed start says its real cause; only a port in use suggests another.
TEST_F(AppServerTest, AHeldPortIsAnErrorNotASharedOrigin) {
  // The fixture's server still holds this port, so the second start must fail rather than share it
  // or move to another.
  auto second = AppServer::start({.webRoot = dir.root(), .port = server->port()});
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().message.find("in use"), std::string::npos) << second.error().message;
  EXPECT_NE(second.error().message.find("--port"), std::string::npos) << second.error().message;
  // The nearest values outside 0 to 65535. Cut to 16 bits, 65536 would become 0, which asks the
  // system for any free port, so it has to be refused before such a conversion.
  for (int bad : {-1, 65536}) {
    auto refused = AppServer::start({.webRoot = dir.root(), .port = bad});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message.find("--port"), std::string::npos);
  }
}

TEST_F(AppServerTest, AFreedPortCanBeHadAgain) {
  // Read before the reset, after which there is no server to ask.
  const int port = server->port();
  server.reset();
  auto again = AppServer::start({.webRoot = dir.root(), .port = port});
  ASSERT_TRUE(again) << again.error().message;
  // Handed to the fixture so that it ends with the test. The origin string from SetUp is still
  // right because the port is the same.
  server = std::move(again.value());
  EXPECT_EQ(request(origin + "/digits.txt").body, "0123456789");
}

TEST_F(AppServerTest, StreamsFilesLargerThanOneChunk) {
  std::string big;
  // Running numbers make the content differ from place to place, so a chunk lost, repeated or
  // swapped changes the comparison. The odd 17 keeps the minimum size off a round chunk boundary.
  for (int i = 0; big.size() < 3 * 1024 * 1024 + 17; ++i) big += std::to_string(i) + ",";
  dir.write(dir.root() / "big.bin", big);
  EXPECT_EQ(request(base + "big.bin").body, big);
  HttpAnswer middle = request(base + "big.bin", "bytes=100000-1300000");
  EXPECT_EQ(middle.status, 206);
  // Both ends count: 1300000 - 100000 + 1 = 1200001 bytes.
  EXPECT_EQ(middle.body, big.substr(100000, 1200001));
}

// Precompressed engine builds: the stored bytes with Content-Encoding to a
// client that decodes them, decoded here for one that does not.
TEST_F(AppServerTest, PrecompressedFiles) {
  // The length is given because the literal begins with a zero byte; without it the string would
  // be empty.
  std::string wasm("\0asm\1\0\0\0", 8);
  for (int i = 0; wasm.size() < 2 * 1024 * 1024 + 5; ++i) wasm += "chunk " + std::to_string(i % 97);
  // Compressed once each: the cases compare against these bytes.
  const std::string br = brotliOf(wasm);
  const std::string gz = gzipOf(wasm);
  dir.write(dir.root() / "Build/game.wasm.br", br);
  dir.write(dir.root() / "Build/game.framework.js.gz", gzipOf("var framework = 1;"));
  dir.write(dir.root() / "Build/game.data.gz", gz);
  dir.write(dir.root() / "saves.tar.gz", "not decoded");
  dir.write(dir.root() / "broken.wasm.br", "this is no brotli stream at all");
  // Deflate shrinks data by at most about 1032 to 1, so over 2 MiB leaves more than 2000 bytes and
  // this cut always loses the end. The start still decodes.
  dir.write(dir.root() / "cut.js.gz", gz.substr(0, 1000));

  struct Case {
    const char* path;
    std::vector<std::string> headers;
    const char* contentType;
    const char* contentEncoding;  // "" when absent
    std::string body;
  };
  // An explicit br;q=0 outweighs the star, while a star alone admits br. A Range on these files is
  // not honoured: the answer is 200 with the whole body, stored or decoded. saves.tar.gz goes out
  // as it is, with no encoding named, so its content need not be gzip.
  const Case cases[] = {
      {"Build/game.wasm.br", {"Accept-Encoding: gzip, deflate, br"}, "application/wasm", "br", br},
      {"Build/game.wasm.br", {}, "application/wasm", "", wasm},
      {"Build/game.wasm.br", {"Accept-Encoding: gzip"}, "application/wasm", "", wasm},
      {"Build/game.wasm.br", {"Accept-Encoding: br;q=0, *"}, "application/wasm", "", wasm},
      {"Build/game.wasm.br", {"Accept-Encoding: *"}, "application/wasm", "br", br},
      {"Build/game.wasm.br",
       {"Accept-Encoding: br", "Range: bytes=0-3"},
       "application/wasm",
       "br",
       br},
      {"Build/game.wasm.br", {"Range: bytes=0-3"}, "application/wasm", "", wasm},
      {"Build/game.framework.js.gz",
       {"Accept-Encoding: gzip"},
       "text/javascript; charset=utf-8",
       "gzip",
       gzipOf("var framework = 1;")},
      {"Build/game.framework.js.gz",
       {},
       "text/javascript; charset=utf-8",
       "",
       "var framework = 1;"},
      {"Build/game.data.gz", {"Accept-Encoding: identity"}, "application/octet-stream", "", wasm},
      {"saves.tar.gz", {"Accept-Encoding: gzip"}, "application/octet-stream", "", "not decoded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + (c.headers.empty() ? "" : c.headers[0]));
    // The helper never asks curl to decode, so the body is what was sent, and an empty list means
    // that no Accept-Encoding goes out at all.
    HttpAnswer answer = request(base + c.path, "", c.headers);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers["content-type"], c.contentType);
    EXPECT_EQ(answer.headers["content-encoding"], c.contentEncoding);
    // EXPECT_EQ would print both strings on a mismatch, megabytes of them; the sizes are enough.
    EXPECT_TRUE(answer.body == c.body)
        << answer.body.size() << " bytes, expected " << c.body.size();
  }
  // A stream broken from its start is a 500; one that breaks later ends the
  // connection: the client sees a failed transfer, never a short body passed
  // off as whole.
  EXPECT_EQ(request(base + "broken.wasm.br").status, 500);
  // Starts as true, so only a failure reported by the helper can satisfy the check.
  bool performed = true;
  HttpAnswer cut = request(base + "cut.js.gz", "", {}, "GET", &performed);
  EXPECT_FALSE(performed) << cut.body.size() << " bytes, status " << cut.status;
  HttpAnswer head = request(base + "Build/game.wasm.br", "", {}, "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
}

}  // namespace
}  // namespace cabinet::origin
