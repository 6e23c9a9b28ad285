/*
 * Runs Downloader against local servers and checks the answer, the stored file, the progress
 * events, the log lines and the cookies. makeCall() builds a bridge call whose answer goes to
 * sink_, and run() starts the download and waits for that answer by call id, since the transfer
 * goes on after download() returns. context() points each download at folders under a fresh root
 * and gathers its progress events. SoupTestServer offers ready routes, while RawTestServer lets a
 * test write the bytes itself, for slow, stalled or broken answers.
 */
#include "cabinet/files/downloader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "cabinet/bridge/log.h"
#include "cabinet/files/download_request.h"
#include "test_server.h"

namespace cabinet::files {
namespace {
namespace fs = std::filesystem;
using bridge::Answer;
using bridge::Json;
using testing::bodyBytes;
using testing::RawTestServer;
using testing::SoupTestServer;

// Keeps answers by call id, so a test can wait for one call while others are still running.
class RecordingSink : public bridge::AnswerSink {
 public:
  void deliver(std::uint64_t callId, Answer answer) override {
    std::lock_guard lock(mutex_);
    // emplace keeps the first answer should a second one come for the same id.
    answers_.emplace(callId, std::move(answer));
    arrived_.notify_all();
  }
  std::optional<Answer> await(std::uint64_t callId) {
    std::unique_lock lock(mutex_);
    // The limit turns a lost answer into a failed test instead of a run that hangs.
    if (!arrived_.wait_for(lock, std::chrono::seconds(60), [&] { return answers_.count(callId); }))
      return std::nullopt;
    return answers_.at(callId);
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<std::uint64_t, Answer> answers_;
};

// Notes each hand-over of cookies as the URL and the header fields that came with it. Tests read
// the list directly, after the download's answer has arrived.
class RecordingCookieStore : public bridge::CookieStore {
 public:
  void storeResponseCookies(const std::string& url,
                            const std::vector<std::string>& headers) override {
    std::lock_guard lock(mutex);
    stored.emplace_back(url, headers);
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::vector<std::string>>> stored;
};

// Progress events are 100 ms apart at the sender; each is stamped here a
// moment after the sender read its clock, and that moment varies by a few
// microseconds, so two stamps may fall that much short of the interval.
constexpr double kThrottleSeconds = 0.1;
// Two milliseconds, so the tests accept gaps from 98 ms upwards.
constexpr double kStampSlack = 0.002;

struct ProgressEvent {
  Json payload;
  double at;  // seconds since 1970, the clock the throttle uses
};

// A file that cannot be opened also reads as an empty string, so tests that expect a file to be
// absent ask fs::exists.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  // For an empty file this inserts nothing and sets the stream's failbit, but str() still returns
  // the empty string.
  content << in.rdbuf();
  return content.str();
}

void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  // The temporary stream is closed at the end of the statement, so the content can be read back as
  // soon as the function returns.
  std::ofstream(path, std::ios::binary) << content;
}

class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cabinet-downloader-XXXXXX";
    // Canonical, because the expected paths and file URLs are built from root_ and compared as
    // text.
    root_ = fs::canonical(mkdtemp(pattern));
    for (const char* folder : {"Documents", "Library/Caches", "tmp"})
      fs::create_directories(root_ / folder);
    // The sink is set for the whole process and captures this fixture, so TearDown has to put the
    // previous one back. The lock is there because lines may come from a transfer's thread while
    // the test reads the log.
    previousLog_ = bridge::setLogSink([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      log_.push_back(line);
    });
  }
  void TearDown() override {
    bridge::setLogSink(previousLog_);
    fs::remove_all(root_);
  }

  // Built anew for each download, but the progress callbacks all append to the same events_, so a
  // test that looks at one download's events clears the list first.
  DownloadContext context() {
    return DownloadContext{root_ / "Documents",
                           root_ / "Library" / "Caches",
                           root_ / "Library",
                           root_ / "tmp",
                           [this](Json payload) {
                             using namespace std::chrono;
                             // The time is taken before the lock, so a wait for the mutex does not
                             // add to the stamp.
                             double now =
                                 duration<double>(system_clock::now().time_since_epoch()).count();
                             std::lock_guard lock(mutex_);
                             events_.push_back({std::move(payload), now});
                           },
                           cookies_};
  }

  // Ids count up from 1 within a test, which gives each call its own entry in the sink.
  bridge::CallPtr makeCall(Json options) {
    return std::make_shared<bridge::Call>(++nextId_, "Filesystem", "downloadFile",
                                          std::move(options), sink_);
  }

  // Starts a download and blocks until its answer comes. If none comes, the test is marked as
  // failed and an empty Answer is returned, so the caller still has something to look at.
  Answer run(Json options) {
    auto call = makeCall(std::move(options));
    downloader_.download(call, context());
    auto answer = sink_->await(call->id());
    EXPECT_TRUE(answer) << "no answer";
    return answer.value_or(Answer{});
  }

  // Returns a copy made under the lock, so a test can walk through it while a transfer is still
  // adding events.
  std::vector<ProgressEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  bool temporaryFolderEmpty() { return fs::is_empty(root_ / "tmp"); }
  // Does no percent-encoding, so it fits only names that need none; the test with spaces spells
  // out its URLs.
  std::string documentsUri(const std::string& relative) {
    return "file://" + (root_ / "Documents" / relative).string();
  }

  // ASSERT_TRUE needs a function that returns void and leaves only this helper, so the calling
  // test goes on after a failure. A code of nullopt demands that the error has no code, not that
  // the code goes unchecked.
  static void expectError(const Answer& answer, const std::string& message,
                          std::optional<std::string> code) {
    ASSERT_TRUE(answer.isError());
    EXPECT_EQ(answer.error()->message, message);
    EXPECT_EQ(answer.error()->code, code);
  }

  fs::path root_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::shared_ptr<RecordingCookieStore> cookies_ = std::make_shared<RecordingCookieStore>();
  Downloader downloader_{std::make_shared<DownloadEngine>()};
  std::uint64_t nextId_ = 0;
  std::mutex mutex_;
  std::vector<ProgressEvent> events_;
  std::vector<std::string> log_;
  bridge::LogSink previousLog_;
};

TEST_F(DownloaderTest, RefusesBeforeAnyTraffic) {
  // A working server stands behind the URL, so a request that slipped past a check would be
  // recorded there.
  SoupTestServer server;
  std::string url = server.url("/bytes/10");
  struct Case {
    Json options;
    const char* message;
  };
  // A url of the wrong type counts as missing. "../Caches/x" is measured against the folder the
  // directory option chose: from Library it leads to Caches beside it, outside. "not a url" has no
  // scheme at all, whereas ftp and file are well-formed schemes that are not supported.
  const Case cases[] = {
      {Json::object(), "Must provide a URL"},
      {Json{{"path", "a.bin"}}, "Must provide a URL"},
      {Json{{"url", 5}, {"path", "a.bin"}}, "Must provide a URL"},
      {Json{{"url", url}}, "Invalid file path"},
      {Json{{"url", url}, {"path", 3}}, "Invalid file path"},
      {Json{{"url", url}, {"path", ""}}, "Invalid file path"},
      {Json{{"url", url}, {"path", "/"}}, "Invalid file path"},
      {Json{{"url", url}, {"path", "."}}, "Invalid file path"},
      {Json{{"url", url}, {"path", "sub/"}}, "Invalid file path"},
      {Json{{"url", url}, {"path", "../../escape.bin"}}, "Invalid file path"},
      {Json{{"url", url}, {"path", "../Caches/x"}, {"directory", "LIBRARY"}}, "Invalid file path"},
      {Json{{"url", "not a url"}, {"path", "a.bin"}}, "Bad scheme"},
      {Json{{"url", "ftp://127.0.0.1/a"}, {"path", "a.bin"}}, "Unsupported URL scheme"},
      {Json{{"url", "file:///etc/passwd"}, {"path", "a.bin"}}, "Unsupported URL scheme"},
  };
  for (const Case& c : cases) {
    Answer answer = run(c.options);
    // Refusals made before the transfer have neither a code nor an underlying error, unlike
    // transfer failures, which carry "DOWNLOAD".
    expectError(answer, c.message, std::nullopt);
    EXPECT_FALSE(answer.error()->underlying) << c.options.dump();
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(fs::is_empty(root_ / "Documents"));
  EXPECT_FALSE(fs::exists(root_ / "escape.bin"));
  EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(DownloaderTest, RefusesWhatWouldSplitTheRequestOrCutThePathBeforeAnyTraffic) {
  using namespace std::string_literals;
  // A bare listener: whatever reaches it is recorded, even a head no server
  // would accept.
  RawTestServer listener([](int socket, const std::atomic<bool>&) {
    RawTestServer::send(socket,
                        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  });
  // The name that "keep.txt\0.png" would be cut to at its NUL. Its content, checked after the
  // loop, shows that no such download wrote to it.
  writeFile(root_ / "Documents" / "keep.txt", "precious");
  struct Case {
    Json options;
    const char* message;
  };
  // Each row holds only the option at fault, which the loop lays over a request that is otherwise
  // good, so the message must come from that option. In the row with X-Fine, one good header must
  // not hide the bad one beside it. The literals with \0 need the s suffix, or they would end at
  // the NUL.
  const Case cases[] = {
      {{{"method", "GET /x HTTP/1.1\r\nX-Evil: 1\r\n\r\nPOST"}}, "Invalid HTTP method"},
      {{{"method", "GET\r\n"}}, "Invalid HTTP method"},
      {{{"method", "GET\n"}}, "Invalid HTTP method"},
      {{{"method", "G\0ET"s}}, "Invalid HTTP method"},
      {{{"method", "GET /"}}, "Invalid HTTP method"},
      {{{"method", ""}}, "Invalid HTTP method"},
      {{{"method", "G\xC3\x89T"}}, "Invalid HTTP method"},
      {{{"method", "(GET)"}}, "Invalid HTTP method"},
      {{{"headers", {{"X-Note", "1\r\nX-Evil: 1"}}}}, "Invalid HTTP header value"},
      {{{"headers", {{"X-Note", "1\nX-Evil: 1"}}}}, "Invalid HTTP header value"},
      {{{"headers", {{"X-Note", "1\rX-Evil: 1"}}}}, "Invalid HTTP header value"},
      {{{"headers", {{"X-Note", "a\0b"s}}}}, "Invalid HTTP header value"},
      {{{"headers", {{"X-Fine", "1"}, {"X-Note", "\r\n"}}}}, "Invalid HTTP header value"},
      {{{"headers", {{"X-Evil: 1\r\nX-Note", "1"}}}}, "Invalid HTTP header name"},
      {{{"headers", {{"X-Note\n", "1"}}}}, "Invalid HTTP header name"},
      {{{"headers", {{"X Note", "1"}}}}, "Invalid HTTP header name"},
      {{{"headers", {{"X-Note:", "1"}}}}, "Invalid HTTP header name"},
      {{{"headers", {{"", "1"}}}}, "Invalid HTTP header name"},
      {{{"headers", {{"X\0Note"s, "1"}}}}, "Invalid HTTP header name"},
      {{{"path", "keep.txt\0.png"s}}, "Invalid file path"},
      {{{"path", "keep.txt\0"s}}, "Invalid file path"},
      {{{"path", "new\0/keep.txt"s}}, "Invalid file path"},
  };
  for (const Case& c : cases) {
    for (bool progress : {false, true}) {
      Json options{{"url", listener.url("/split")}, {"path", "split.txt"}, {"progress", progress}};
      // Overwrites equal keys, so a row with its own path replaces "split.txt".
      options.update(c.options);
      Answer answer = run(options);
      // Stops the test here, because the check inside expectError leaves only the helper and the
      // code below reads error().
      ASSERT_TRUE(answer.isError()) << options.dump();
      expectError(answer, c.message, std::nullopt);
      EXPECT_FALSE(answer.error()->underlying) << options.dump();
    }
  }
  EXPECT_TRUE(listener.requestHeads().empty());
  EXPECT_EQ(readFile(root_ / "Documents" / "keep.txt"), "precious");
  // Counts the folder's entries: keep.txt must be the only one, so no split.txt or new folder has
  // appeared.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "Documents"), fs::directory_iterator()),
            1);
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(temporaryFolderEmpty());

  // What stays allowed: any token method, values with tabs, and values that
  // are not text, whose line breaks are JSON escapes.
  ASSERT_TRUE(run({{"url", listener.url("/kept")},
                   {"path", "sent.txt"},
                   {"method", "M-SEARCH"},
                   {"headers", {{"X-Json", {{"text", "a\r\nb"}}}, {"X-Tab", "a\tb"}}}})
                  .result());
  // The listener was shared with the refused rows, so a count of one also shows that none of those
  // reached it later.
  ASSERT_EQ(listener.requestHeads().size(), 1u);
  const std::string head = listener.requestHeads()[0];
  EXPECT_TRUE(head.starts_with("M-SEARCH /kept HTTP/1.1\r\n")) << head;
  // The object is sent as JSON text, in which the line break is written as the characters \r\n
  // with backslashes. The header therefore stays on one line on the wire.
  EXPECT_NE(head.find("\r\nX-Json: {\"text\":\"a\\r\\nb\"}\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Tab: a\tb\r\n"), std::string::npos) << head;
}

TEST_F(DownloaderTest, StoresInTheFolderTheDirectoryChooses) {
  SoupTestServer server;
  struct Case {
    std::optional<const char*> directory;
    const char* folder;
  };
  // Only the exact words CACHE and LIBRARY change the folder; other values go to Documents. A row
  // with nullopt leaves the option out altogether, which is not the same input as an empty string.
  const Case cases[] = {
      {std::nullopt, "Documents"}, {"DOCUMENTS", "Documents"}, {"CACHE", "Library/Caches"},
      {"LIBRARY", "Library"},      {"cache", "Documents"},     {"DATA", "Documents"},
      {"TEMPORARY", "Documents"},  {"EXTERNAL", "Documents"},  {"LIBRARY_NO_CLOUD", "Documents"},
      {"", "Documents"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new name for each row, so a file stored for an earlier row cannot make a later one pass.
    std::string name = "file" + std::to_string(n++) + ".bin";
    Json options{{"url", server.url("/bytes/300")}, {"path", name}};
    if (c.directory) options["directory"] = *c.directory;
    Answer answer = run(options);
    ASSERT_TRUE(answer.result()) << options.dump();
    fs::path stored = root_ / c.folder / name;
    EXPECT_EQ((*answer.result())["path"], "file://" + stored.string());
    EXPECT_EQ(readFile(stored), bodyBytes(300)) << options.dump();
  }
  EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(DownloaderTest, CreatesNestedFoldersAndEncodesTheResultUrl) {
  SoupTestServer server;
  struct Case {
    const char* path;
    const char* uriSuffix;
  };
  // Spaces become %20 in the URL that is returned, while the slashes stay. The file on disk keeps
  // the plain name, which is why it is read back through c.path.
  const Case cases[] = {{"a/b/c.bin", "/Documents/a/b/c.bin"},
                        {"my levels/pack 1.bin", "/Documents/my%20levels/pack%201.bin"},
                        {"empty.bin", "/Documents/empty.bin"}};
  for (const Case& c : cases) {
    // The zero-byte body shows that a download without content is still a success with a path.
    std::string route = std::string(c.path) == "empty.bin" ? "/bytes/0" : "/bytes/5000";
    Answer answer = run({{"url", server.url(route)}, {"path", c.path}});
    ASSERT_TRUE(answer.result()) << c.path;
    std::string uri = (*answer.result())["path"];
    EXPECT_TRUE(uri.starts_with("file:///")) << uri;
    EXPECT_TRUE(uri.ends_with(c.uriSuffix)) << uri;
    EXPECT_EQ(readFile(root_ / "Documents" / c.path), bodyBytes(route == "/bytes/0" ? 0 : 5000));
  }
}

TEST_F(DownloaderTest, ReplacesAnExistingItemAndLogsEachStep) {
  SoupTestServer server;
  writeFile(root_ / "Documents" / "old.bin", "old content");
  // The folder to be replaced is not empty, so removing it has to take its content along.
  fs::create_directories(root_ / "Documents" / "folder" / "inside");
  for (const char* path : {"old.bin", "folder"}) {
    log_.clear();
    Answer answer = run({{"url", server.url("/bytes/64")}, {"path", path}});
    ASSERT_TRUE(answer.result()) << path;
    EXPECT_EQ((*answer.result())["path"], documentsUri(path));
    EXPECT_EQ(readFile(root_ / "Documents" / path), bodyBytes(64));
    // The order is fixed: the target is announced, then the old item is removed, then success is
    // reported. The first line and the last both give the target as a file URL.
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "Attempting to write to file destination: " + documentsUri(path),
                         "File already exists. Attempting to remove file before writing.",
                         "Downloaded file successfully! " + documentsUri(path)}));
  }
  log_.clear();
  ASSERT_TRUE(run({{"url", server.url("/bytes/64")}, {"path", "new.bin"}}).result());
  // With nothing to replace, the removal line drops out and two of the three remain.
  EXPECT_EQ(log().size(), 2u);
}

TEST_F(DownloaderTest, HttpErrorStatusLeavesTheOldFileAndStoresNoCookies) {
  SoupTestServer server;
  for (const char* status : {"404", "500"}) {
    // Put back before each status, so that both start from a known file.
    writeFile(root_ / "Documents" / "keep.bin", "precious");
    log_.clear();
    std::string url = server.url(std::string("/status/") + status);
    for (bool progress : {false, true}) {
      Answer answer = run({{"url", url}, {"path", "keep.bin"}, {"progress", progress}});
      // The transfer itself succeeded and only the status was bad, so the error has a code but no
      // underlying curl error.
      expectError(answer, "Error downloading file: " + url, "DOWNLOAD");
      EXPECT_FALSE(answer.error()->underlying);
    }
    EXPECT_EQ(readFile(root_ / "Documents" / "keep.bin"), "precious");
    ASSERT_FALSE(log().empty());
    // The log line goes on after the URL, unlike the message in the answer, so only its start is
    // compared.
    EXPECT_TRUE(log()[0].starts_with("Error downloading file: " + url + " ")) << log()[0];
  }
  EXPECT_TRUE(cookies_->stored.empty());
  EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(DownloaderTest, HandsSetCookieFieldsToTheCookieStore) {
  SoupTestServer server;
  std::string url = server.url("/cookie");
  ASSERT_TRUE(run({{"url", url}, {"path", "c.txt"}}).result());
  ASSERT_EQ(cookies_->stored.size(), 1u);
  EXPECT_EQ(cookies_->stored[0].first, url);
  // The two Set-Cookie fields arrive as separate strings in the order sent, with their attributes
  // untouched.
  EXPECT_EQ(cookies_->stored[0].second,
            (std::vector<std::string>{"level=7; Path=/", "token=abc; Path=/; HttpOnly"}));
}

TEST_F(DownloaderTest, RefusesAServerWhoseCertificateIsNotTrusted) {
  SoupTestServer server(/*https=*/true);
  Answer answer = run({{"url", server.url("/bytes/10")}, {"path", "tls.bin"}});
  ASSERT_TRUE(answer.isError());
  EXPECT_EQ(answer.error()->code, "DOWNLOAD");
  ASSERT_TRUE(answer.error()->underlying);
  // The underlying code is curl's own result, so a caller can tell a bad certificate from other
  // transfer failures.
  EXPECT_EQ(answer.error()->underlying->code, CURLE_PEER_FAILED_VERIFICATION)
      << answer.error()->message;
  EXPECT_FALSE(fs::exists(root_ / "Documents" / "tls.bin"));
  // The TLS handshake fails before an HTTP request is sent, so the server has none to record.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DownloaderTest, FollowsRedirects) {
  SoupTestServer server;
  Answer answer = run({{"url", server.url("/redirect")}, {"path", "r.bin"}});
  ASSERT_TRUE(answer.result());
  // What is stored is the body at the end of the redirect.
  EXPECT_EQ(readFile(root_ / "Documents" / "r.bin"), bodyBytes(100));
}

TEST_F(DownloaderTest, SendsMethodHeadersParametersAndBody) {
  SoupTestServer server;
  ASSERT_TRUE(run({{"url", server.url("/echo")},
                   {"path", "e1"},
                   {"method", "PUT"},
                   {"headers", {{"X-Text", "t"}, {"X-Number", 5}, {"X-Object", {{"k", true}}}}},
                   {"params", {{"q", "a b"}, {"n", 2}}},
                   {"data", {{"level", 3}}}})
                  .result());
  ASSERT_TRUE(
      run({{"url", server.url("/echo")}, {"path", "e2"}, {"method", "POST"}, {"data", "raw text"}})
          .result());
  ASSERT_TRUE(run({{"url", server.url("/echo")}, {"path", "e3"}}).result());
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "PUT");
  // The parameters come out sorted by key, n before q, though they were passed the other way
  // round. The space is written as %20 and not as a plus sign.
  EXPECT_EQ(requests[0].query, "n=2&q=a%20b");
  EXPECT_EQ(requests[0].headers["x-text"], "t");
  // Header values that are not strings are sent as their JSON text: 5 becomes "5" and the object
  // becomes {"k":true}.
  EXPECT_EQ(requests[0].headers["x-number"], "5");
  EXPECT_EQ(requests[0].headers["x-object"], "{\"k\":true}");
  EXPECT_EQ(requests[0].body, "{\"level\":3}");
  // curl adds a form content type of its own to a body sent as POST data, so its absence has to be
  // brought about on purpose.
  EXPECT_EQ(requests[0].headers.count("content-type"), 0u);
  EXPECT_EQ(requests[1].method, "POST");
  // A string is sent as it stands. Had it been written out as JSON like the object above, it would
  // arrive in quotes.
  EXPECT_EQ(requests[1].body, "raw text");
  EXPECT_EQ(requests[1].headers.count("content-type"), 0u);
  // Without a method or data the download is a GET with an empty body.
  EXPECT_EQ(requests[2].method, "GET");
  EXPECT_EQ(requests[2].body, "");
}

TEST_F(DownloaderTest, SendsThePreparedUrlAndReportsTheUrlAsPassed) {
  RawTestServer server([](int socket, const std::atomic<bool>&) {
    RawTestServer::send(socket,
                        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  });
  struct Case {
    std::string url;
    const char* requestLine;
  };
  // A space is encoded, but an existing %20 must not become %2520, and a percent sign with no
  // digits after it is passed on unchanged.
  const Case cases[] = {
      {server.url("/a b.bin"), "GET /a%20b.bin HTTP/1.1"},
      {server.url("/a%20b.bin"), "GET /a%20b.bin HTTP/1.1"},
      {server.url("/sale/100%"), "GET /sale/100% HTTP/1.1"},
  };
  for (const Case& c : cases) {
    events_.clear();
    Answer answer = run({{"url", c.url}, {"path", "u.bin"}, {"progress", true}});
    ASSERT_TRUE(answer.result()) << c.url;
    ASSERT_FALSE(events().empty());
    // Events carry the URL as the caller wrote it, with its space, so the caller can match them to
    // the download it started.
    EXPECT_EQ(events()[0].payload["url"], c.url);
    EXPECT_TRUE(server.requestHeads().back().starts_with(std::string(c.requestLine) + "\r\n"))
        << server.requestHeads().back();
  }
}

TEST(DownloadTimeout, ConnectTimeoutThenReadTimeoutThenTenMinutes) {
  struct Case {
    bridge::Json options;
    double seconds;
  };
  // Options are in milliseconds and the result is in seconds, so 1500.5 gives 1.5005.
  // connectTimeout wins over readTimeout, but only as a number: the text "5000" is passed over and
  // the readTimeout of 250 gives 0.25. With neither, the limit is 600 seconds.
  const Case cases[] = {
      {{{"connectTimeout", 5000}, {"readTimeout", 20000}}, 5},
      {{{"readTimeout", 20000}}, 20},
      {bridge::Json::object(), 600},
      {{{"connectTimeout", 1500.5}}, 1.5005},
      {{{"connectTimeout", "5000"}, {"readTimeout", 250}}, 0.25},
  };
  DownloadContext context{"/c/Documents", "/c/Library/Caches", "/c/Library", "/c/tmp", {}, {}};
  for (const Case& c : cases) {
    bridge::Json options = c.options;
    options["url"] = "http://127.0.0.1/x";
    options["path"] = "x";
    bridge::Call call(1, "Filesystem", "downloadFile", options, nullptr);
    EXPECT_DOUBLE_EQ(downloadTimeoutSeconds(call), c.seconds) << c.options.dump();
    // The formed request must carry the same limit, so the value is checked a second time where
    // the transfer takes it from.
    auto formed = formDownload(call, context);
    ASSERT_TRUE(std::holds_alternative<FormedDownload>(formed));
    EXPECT_DOUBLE_EQ(std::get<FormedDownload>(formed).request.timeoutSeconds(), c.seconds);
    // No downloader runs here, so the test settles the call itself before it goes out of scope.
    call.resolve();
  }
}

TEST_F(DownloaderTest, ProgressEventsOnlyWhenAskedFor) {
  SoupTestServer server;
  // Leaving the option out and setting it to false must both keep events_ empty, even for a body
  // of 200000 bytes.
  ASSERT_TRUE(run({{"url", server.url("/bytes/200000")}, {"path", "p0"}}).result());
  ASSERT_TRUE(
      run({{"url", server.url("/bytes/200000")}, {"path", "p1"}, {"progress", false}}).result());
  EXPECT_TRUE(events().empty());
}

TEST_F(DownloaderTest, ProgressWithoutAStatedLengthIsThrottledAndEndsWithTheTotal) {
  // 40 pieces of 8192 bytes make 327680 bytes. With 10 ms after each the body takes at least 400
  // ms, long enough for several events 100 ms apart but for far fewer than 40.
  constexpr int kPieces = 40;
  constexpr int kPiece = 8192;
  RawTestServer server([](int socket, const std::atomic<bool>& stopping) {
    RawTestServer::send(
        socket, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    std::string body = bodyBytes(kPieces * kPiece);
    char size[16];
    // A chunk's size is written in hex, so each piece is headed by "2000" and a line break.
    std::snprintf(size, sizeof size, "%x\r\n", kPiece);
    for (int i = 0; i < kPieces && !stopping; ++i) {
      RawTestServer::send(socket, size + body.substr(i * kPiece, kPiece) + "\r\n");
      RawTestServer::sleepUnlessStopping(stopping, 10);
    }
    // A chunk of size zero ends a chunked body; without it the client would see a transfer cut
    // short.
    RawTestServer::send(socket, "0\r\n\r\n");
  });
  std::string url = server.url("/c");
  ASSERT_TRUE(run({{"url", url}, {"path", "c.bin"}, {"progress", true}}).result());
  auto seen = events();
  // At least one event while the body is coming in and one that closes with the total.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_LT(seen.size(), static_cast<std::size_t>(kPieces));
  std::int64_t previous = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].payload["url"], url);
    // Zero stands for a length the server did not state.
    EXPECT_EQ(seen[i].payload["contentLength"], 0);
    // Strictly greater, so no event may repeat the count of the one before it, the closing one
    // included.
    EXPECT_GT(seen[i].payload["bytes"].get<std::int64_t>(), previous);
    previous = seen[i].payload["bytes"];
    // The closing event, with the total, may follow the one before it sooner.
    if (i > 0 && i + 1 < seen.size()) {
      EXPECT_GE(seen[i].at - seen[i - 1].at, kThrottleSeconds - kStampSlack);
    }
  }
  EXPECT_EQ(previous, kPieces * kPiece);
  EXPECT_EQ(readFile(root_ / "Documents" / "c.bin"), bodyBytes(kPieces * kPiece));

  // A body that arrives at once still ends with its total.
  SoupTestServer fast;
  // Drops the events of the slow download, so that back() belongs to the fast one.
  events_.clear();
  ASSERT_TRUE(
      run({{"url", fast.url("/chunked/300000")}, {"path", "f.bin"}, {"progress", true}}).result());
  seen = events();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().payload["bytes"], 300000);
  EXPECT_EQ(seen.back().payload["contentLength"], 0);
}

TEST_F(DownloaderTest, ProgressWithAStatedLengthIsThrottled) {
  constexpr int kPieces = 40;
  constexpr int kPiece = 8192;
  RawTestServer server([](int socket, const std::atomic<bool>& stopping) {
    // The same pace as in the chunked test, but the total is stated up front, so each event can
    // name it.
    RawTestServer::send(socket,
                        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kPieces * kPiece) +
                            "\r\nConnection: close\r\n\r\n");
    std::string body = bodyBytes(kPieces * kPiece);
    for (int i = 0; i < kPieces && !stopping; ++i) {
      RawTestServer::send(socket, body.substr(i * kPiece, kPiece));
      RawTestServer::sleepUnlessStopping(stopping, 10);
    }
  });
  ASSERT_TRUE(run({{"url", server.url("/t")}, {"path", "t.bin"}, {"progress", true}}).result());
  auto seen = events();
  ASSERT_FALSE(seen.empty());
  EXPECT_LT(seen.size(), static_cast<std::size_t>(kPieces));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].payload["contentLength"], kPieces * kPiece);
    if (i > 0) {
      // Here the last gap is held to the interval as well, and no closing event with the full
      // total is asked for.
      EXPECT_GE(seen[i].at - seen[i - 1].at, kThrottleSeconds - kStampSlack);
    }
  }
  EXPECT_EQ(readFile(root_ / "Documents" / "t.bin"), bodyBytes(kPieces * kPiece));
}

TEST_F(DownloaderTest, BrokenTransfersLeaveNothingBehind) {
  // Promises 1000000 bytes, sends 20000 and ends the connection, which curl reports as a partial
  // file.
  RawTestServer dropping([](int socket, const std::atomic<bool>&) {
    RawTestServer::send(socket,
                        "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + bodyBytes(20000));
  });
  RawTestServer stallingMidBody([](int socket, const std::atomic<bool>& stopping) {
    RawTestServer::send(socket,
                        "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + bodyBytes(20000));
    // Waits up to 20 seconds, far beyond the 500 ms limit of the downloads, so it is the client
    // that gives up. The stopping flag lets the server end without sitting out that time.
    RawTestServer::sleepUnlessStopping(stopping, 20000);
  });
  // Takes the request but sends not even a status line, so the time limit must also work before
  // the first byte.
  RawTestServer silent([](int, const std::atomic<bool>& stopping) {
    RawTestServer::sleepUnlessStopping(stopping, 20000);
  });
  unsigned closedPort;
  {
    // The temporary server is gone at the end of the statement. What remains is the number of a
    // port that was just in use and on which it no longer listens.
    closedPort = RawTestServer([](int, const std::atomic<bool>&) {}).port();
  }
  struct Case {
    std::string url;
    CURLcode code;
  };
  const Case cases[] = {
      {dropping.url("/drop"), CURLE_PARTIAL_FILE},
      {stallingMidBody.url("/stall"), CURLE_OPERATION_TIMEDOUT},
      {silent.url("/silent"), CURLE_OPERATION_TIMEDOUT},
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/closed", CURLE_COULDNT_CONNECT},
  };
  // All at once: each waits out its timeout beside the others.
  struct Running {
    // Points into cases, which lives until the end of the test.
    const Case* row;
    bool progress;
    std::string kept;   // the file a failed download must leave as it was
    std::string fresh;  // the folder a failed download must not create
    bridge::CallPtr call;
  };
  std::vector<Running> running;
  for (const Case& c : cases) {
    for (bool progress : {false, true}) {
      // The index gives each of the 8 downloads, four cases with and without progress, its own
      // file and folder names.
      const std::string n = std::to_string(running.size());
      Running& one =
          running.emplace_back(Running{&c, progress, "keep-" + n + ".bin", "new-" + n, nullptr});
      // Written for all rows, though only those with progress aim at it. The others aim at
      // fresh.bin in a folder that does not exist yet, so the two halves show that an old file is
      // kept and that no new folder is left.
      writeFile(root_ / "Documents" / one.kept, "precious");
      // A download with progress has its idle time checked about once a
      // second (its transfer's own wait), so any limit under a second ends
      // it at about a second; one of a second fell either side, at one or two.
      one.call = makeCall({{"url", c.url},
                           {"path", progress ? one.kept : one.fresh + "/fresh.bin"},
                           {"connectTimeout", 500},
                           {"progress", progress}});
      downloader_.download(one.call, context());
    }
  }
  std::vector<std::string> messages;
  for (const Running& one : running) {
    const auto answer = sink_->await(one.call->id());
    ASSERT_TRUE(answer) << one.row->url;
    ASSERT_TRUE(answer->isError()) << one.row->url;
    const auto& error = *answer->error();
    EXPECT_EQ(error.code, "DOWNLOAD");
    ASSERT_TRUE(error.underlying);
    EXPECT_EQ(error.underlying->domain, "curl");
    EXPECT_EQ(error.underlying->code, one.row->code) << one.row->url << " " << error.message;
    // The answer passes on the text of the underlying error unchanged, which the log check below
    // relies on.
    EXPECT_EQ(error.message, error.underlying->message);
    EXPECT_FALSE(error.message.empty());
    EXPECT_EQ(readFile(root_ / "Documents" / one.kept), "precious");
    EXPECT_FALSE(fs::exists(root_ / "Documents" / one.fresh));
    messages.push_back(error.message);
  }
  // One line for each, naming its failure.
  const auto lines = log();
  EXPECT_EQ(lines.size(), running.size());
  for (const std::string& message : messages) {
    // Two rows that fail alike have the same message, so the test compares counts: as many log
    // lines must end with a message as there are answers that carry it.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                              return line.starts_with("Error on download file ") &&
                                     line.ends_with(message);
                            }),
              std::count(messages.begin(), messages.end(), message))
        << message;
  }
  EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(DownloaderTest, AnEngineGoingEndsTheTransfersStillRunning) {
  RawTestServer stalling([](int socket, const std::atomic<bool>& stopping) {
    RawTestServer::send(socket,
                        "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + bodyBytes(20000));
    RawTestServer::sleepUnlessStopping(stopping, 20000);
  });
  // An engine of the test's own, since it has to be destroyed while the transfer is running.
  auto engine = std::make_shared<DownloadEngine>();
  auto downloader = std::make_unique<Downloader>(engine);
  auto call = makeCall({{"url", stalling.url("/stall")}, {"path", "new/fresh.bin"}});
  downloader->download(call, context());
  // Waits up to 10 seconds (1000 times 10 ms) for the request to reach the server. Without this
  // the engine might go before the transfer had begun, and the test would show nothing about a
  // running one.
  for (int i = 0; i < 1000 && stalling.requestHeads().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(stalling.requestHeads().empty());
  // The downloader was given a share of the engine, so both pointers are dropped to let the engine
  // go.
  downloader.reset();
  engine.reset();
  const auto answer = sink_->await(call->id());
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->isError());
  EXPECT_EQ(answer->error()->code, "DOWNLOAD");
  // The target's folder is made only once the body is complete, so a transfer that is cut off
  // leaves no empty folder.
  EXPECT_FALSE(fs::exists(root_ / "Documents" / "new"));
  EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(DownloaderTest, TheBodyHasNoNameUntilItIsComplete) {
  // Holds the server halfway through the body until the test has looked at the folders. The
  // handler refers to this flag and to body, so both are declared before the server and outlive
  // it.
  std::atomic<bool> release{false};
  std::string body = bodyBytes(40000);
  RawTestServer server([&](int socket, const std::atomic<bool>& stopping) {
    RawTestServer::send(socket,
                        "HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n" + body.substr(0, 20000));
    while (!release && !stopping) RawTestServer::sleepUnlessStopping(stopping, 10);
    RawTestServer::send(socket, body.substr(20000));
  });
  auto call = makeCall({{"url", server.url("/half")}, {"path", "half.bin"}, {"progress", true}});
  downloader_.download(call, context());
  // A progress event proves that part of the body has arrived. The wait is at most 5 seconds, 1000
  // times 5 ms.
  for (int i = 0; i < 1000 && events().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(events().empty());
  // Nothing a dying process could leave behind.
  EXPECT_TRUE(temporaryFolderEmpty());
  EXPECT_FALSE(fs::exists(root_ / "Documents" / "half.bin"));
  // Lets the server send the remaining 20000 bytes.
  release = true;
  auto answer = sink_->await(call->id());
  ASSERT_TRUE(answer && answer->result());
  EXPECT_EQ(readFile(root_ / "Documents" / "half.bin"), body);
  EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(DownloaderTest, FileFailuresAfterTheTransfer) {
  SoupTestServer server;
  // The path stays inside Documents, so it passes the first checks. The failure comes only after
  // the transfer, when the folder "level" cannot be made because a file has that name.
  writeFile(root_ / "Documents" / "level", "a file where a folder is needed");
  Answer answer = run({{"url", server.url("/bytes/10")}, {"path", "level/pack.bin"}});
  ASSERT_TRUE(answer.isError());
  EXPECT_TRUE(answer.error()->message.starts_with("Unable to download file: "))
      << answer.error()->message;
  EXPECT_EQ(answer.error()->code, "DOWNLOAD");
  ASSERT_TRUE(answer.error()->underlying);
  // The domain tells the two kinds of failure apart: "posix" for work on files and "curl" for the
  // transfer.
  EXPECT_EQ(answer.error()->underlying->domain, "posix");
  EXPECT_EQ(readFile(root_ / "Documents" / "level"), "a file where a folder is needed");
  EXPECT_TRUE(temporaryFolderEmpty());
}

// Sets or clears the immutable flag, which stops even root from changing an
// item. False where the file system has no such flag.
bool setImmutable(const fs::path& path, bool on) {
  // The flags are changed through an open descriptor, and reading rights are enough to open a
  // folder as well as a file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first so that only the immutable bit changes. If reading them
  // fails, the write is not tried and the result is false.
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

TEST_F(DownloaderTest, ItemsThatCannotBeRemovedOrWrittenInto) {
  SoupTestServer server;
  fs::path locked = root_ / "Documents" / "locked";
  fs::path sealed = root_ / "Documents" / "sealed";
  writeFile(locked / "keep.txt", "kept");
  fs::create_directories(sealed);
  // Setting the flag also takes a privilege that an ordinary user lacks, so the test is skipped
  // there too.
  if (!setImmutable(locked / "keep.txt", true)) GTEST_SKIP() << "no immutable flag here";
  setImmutable(sealed, true);

  // The first download has to remove "locked" with the file in it, which the flag forbids. The
  // second has nothing to remove but cannot add a name to the sealed folder.
  Answer removal = run({{"url", server.url("/bytes/10")}, {"path", "locked"}});
  Answer move = run({{"url", server.url("/bytes/10")}, {"path", "sealed/x.bin"}});
  // The flags are cleared before the checks, because an ASSERT that fails leaves the test at once
  // and TearDown could not delete items that are still immutable.
  setImmutable(locked / "keep.txt", false);
  setImmutable(sealed, false);

  // A failed removal is reported without a code or an underlying error, while a failed move has
  // "DOWNLOAD" and the errno value.
  expectError(removal, "Unable to remove existing file: Operation not permitted", std::nullopt);
  EXPECT_FALSE(removal.error()->underlying);
  EXPECT_EQ(readFile(locked / "keep.txt"), "kept");
  expectError(move, "Unable to download file: Operation not permitted", "DOWNLOAD");
  ASSERT_TRUE(move.error()->underlying);
  EXPECT_EQ(move.error()->underlying->domain, "posix");
  EXPECT_EQ(move.error()->underlying->code, EPERM);
  // The finished body must not have been left in the folder under some other name.
  EXPECT_TRUE(fs::is_empty(sealed));
  EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(DownloaderTest, SeveralDownloadsRunAtOnce) {
  SoupTestServer server;
  std::vector<bridge::CallPtr> calls;
  for (int i = 0; i < 12; ++i) {
    // Each body has its own length, 100000 to 100011 bytes, so a mix-up between transfers would
    // show. Downloads 0, 3, 6 and 9 report progress, which puts both kinds side by side. They
    // share the folder "many", which none of them finds at the start.
    auto call = makeCall({{"url", server.url("/bytes/" + std::to_string(100000 + i))},
                          {"path", "many/" + std::to_string(i) + ".bin"},
                          {"progress", i % 3 == 0}});
    downloader_.download(call, context());
    calls.push_back(call);
  }
  // Waits in the order of starting, whatever the order of finishing, because the sink keeps the
  // answers by id.
  for (int i = 0; i < 12; ++i) {
    auto answer = sink_->await(calls[i]->id());
    ASSERT_TRUE(answer && answer->result()) << i;
    EXPECT_EQ(readFile(root_ / "Documents" / "many" / (std::to_string(i) + ".bin")),
              bodyBytes(100000 + i));
  }
  EXPECT_TRUE(temporaryFolderEmpty());
}

}  // namespace
}  // namespace cabinet::files
