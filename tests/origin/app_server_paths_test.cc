// The server answers plain requests itself and leaves the rest to the HTTP
// library: both ways must answer a request alike. Each row is asked once as
// a plain head and once with its Accept-Encoding repeated (the same value
// twice, which means the same), which the server leaves to the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cabinet/origin/app_server.h"
#include "cabinet/origin/content_handler.h"
#include "compress.h"
#include "raw_http.h"
#include "temp_root.h"

namespace cabinet::origin {
namespace {

// Starts a server over a small temporary folder, once with cross-origin isolation and once
// without, and compares its answers to raw HTTP requests. The first test sets the two replies to
// one row against each other, so it pins their agreement and names no expected status. The second
// also asks a ContentHandler built on the same folder and setting, and holds the replies to that
// handler's status line and header fields. Each request carries Connection: close, so the server
// ends the connection after its one answer. The moment of the answer is kept out of both
// comparisons.
TEST(AppServerPaths, PlainAndLibraryAnswersAgree) {
  TempRoot dir;
  dir.write(dir.root() / "digits.txt", "0123456789");
  dir.write(dir.root() / "level" / "index.html", "level page");
  dir.write(dir.root() / ".env", "TOKEN=secret");
  dir.write(dir.root() / "game.wasm.br", brotliOf("not really wasm"));
  dir.write(dir.root() / "big.bin", std::string(3 * 1024 * 1024, 'x'));
  for (const bool isolated : {true, false}) {
    // The result owns the server, so each pass of the loop has its own, which goes at the end of
    // the pass.
    auto started = AppServer::start({.webRoot = dir.root(), .crossOriginIsolated = isolated});
    ASSERT_TRUE(started) << started.error().message;
    const int port = (*started)->port();
    const std::string host = "127.0.0.1:" + std::to_string(port);
    struct Row {
      const char* what;
      // In `fields`, Accept-Encoding has to come last and be present: the loop below cuts the text
      // from that name to its end.
      std::string method, target, fields;
    };
    // Every row names its Accept-Encoding: the library's copy repeats it.
    const std::string identity = "Accept-Encoding: identity\r\n";
    const Row rows[] = {
        {"a file", "GET", "/digits.txt", identity},
        {"its head", "HEAD", "/digits.txt", identity},
        {"a range", "GET", "/digits.txt", "Range: bytes=3-5\r\n" + identity},
        {"a range past the end", "GET", "/digits.txt", "Range: bytes=10-\r\n" + identity},
        {"nothing", "GET", "/missing", identity},
        {"a dotfile", "GET", "/.env", identity},
        {"a folder without its slash", "GET", "/level?stage=2", identity},
        {"a folder's index", "GET", "/level/", identity},
        {"a precompressed file passed on", "GET", "/game.wasm.br", "Accept-Encoding: br\r\n"},
        {"a precompressed file decoded", "GET", "/game.wasm.br", identity},
        {"a large file", "GET", "/big.bin", identity},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (isolated ? ", isolated" : ""));
      // The head stops before its blank line, so that one more field can still be added to it.
      const std::string head = row.method + " " + row.target + " HTTP/1.1\r\nHost: " + host +
                               "\r\n" + row.fields + "Connection: close\r\n";
      // For "Range: bytes=3-5\r\nAccept-Encoding: identity\r\n" this yields "Accept-Encoding:
      // identity\r\n". A row without the field would make substr throw, as find returns npos; a
      // field placed after it would be repeated as well.
      const std::string encoding = row.fields.substr(row.fields.find("Accept-Encoding"));
      const bool isHead = row.method == "HEAD";
      rawhttp::Exchange plain = rawhttp::exchange(port, head + "\r\n", isHead);
      rawhttp::Exchange library = rawhttp::exchange(port, head + encoding + "\r\n", isHead);
      ASSERT_EQ(plain.responses.size(), 1u);
      ASSERT_EQ(library.responses.size(), 1u);
      rawhttp::Response a = plain.responses[0], b = library.responses[0];
      // The two requests may fall in different seconds, so equal Dates can't be expected.
      a.headers.erase("date");
      b.headers.erase("date");
      EXPECT_EQ(a.status, b.status);
      EXPECT_EQ(a.headers, b.headers);
      EXPECT_EQ(a.body, b.body);
      EXPECT_EQ(a.complete, b.complete);
      EXPECT_TRUE(plain.closed);
    }
  }
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// Date's value is the second the answer was made in: only its place is compared.
Fields withoutDateValue(Fields fields) {
  // The list is taken by value, so the caller's fields keep their dates. The name is matched as
  // spelled: a "date" in lower case would keep its value and fail the comparison.
  for (auto& [name, value] : fields) {
    if (name == "Date") {
      // An empty Date has to fail here, since once cleared it would look the same as a good one.
      EXPECT_FALSE(value.empty());
      value.clear();
    }
  }
  return fields;
}

// The content handler's answer is what goes on the wire: the plain path sends
// its fields in its order, the library the same fields (in an order of its
// own: those it knows by name first). The route answers with the same list.
TEST(AppServerPaths, BothWaysSendTheHandlersAnswer) {
  TempRoot dir;
  dir.write(dir.root() / "digits.txt", "0123456789");
  dir.write(dir.root() / "level" / "index.html", "level page");
  dir.write(dir.root() / "game.wasm.br", brotliOf("not really wasm"));
  dir.write(dir.root() / "game.js.gz", gzipOf("var a;\n"));
  dir.write(dir.root() / "joined.js.gz", gzipOf("var a;\n") + gzipOf("var b;\n"));
  dir.write(dir.root() / "big.bin", std::string(3 * 1024 * 1024, 'x'));
  for (const bool isolated : {true, false}) {
    auto started = AppServer::start({.webRoot = dir.root(), .crossOriginIsolated = isolated});
    ASSERT_TRUE(started) << started.error().message;
    // It takes the same root and isolation as the server; with another setting the expected
    // headers could differ from those sent.
    const ContentHandler handler(dir.root(), isolated);
    const int port = (*started)->port();
    const std::string host = "127.0.0.1:" + std::to_string(port);
    struct Row {
      const char* what;
      std::string method, target, range, acceptEncoding;
      bool plain;  // answered without the library when asked once
    };
    // The rows marked false are asked only with the repeated field, and so are compared without
    // regard to order. They are the bodies decoded on the way, the two-member gzip, the large file
    // and the refused method.
    const Row rows[] = {
        {"a file", "GET", "/digits.txt", "", "identity", true},
        {"its head", "HEAD", "/digits.txt", "", "identity", true},
        {"a range", "GET", "/digits.txt", "bytes=3-5", "identity", true},
        {"a range past the end", "GET", "/digits.txt", "bytes=10-", "identity", true},
        {"nothing", "GET", "/missing", "", "identity", true},
        {"a folder without its slash", "GET", "/level", "", "identity", true},
        {"a precompressed file passed on", "GET", "/game.wasm.br", "", "br", true},
        {"a gzip file passed on", "GET", "/game.js.gz", "", "gzip", true},
        {"a precompressed file decoded", "GET", "/game.wasm.br", "", "identity", false},
        {"its head", "HEAD", "/game.wasm.br", "", "identity", false},
        {"a gzip file of two members", "GET", "/joined.js.gz", "", "gzip", false},
        {"a large file", "GET", "/big.bin", "", "identity", false},
        {"a method not allowed", "POST", "/digits.txt", "", "identity", false},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (isolated ? ", isolated" : ""));
      // The handler is called directly, with no socket between, and gets the same method, target,
      // range and encoding as the request built below.
      const ContentResponse answer = handler.handle({.method = row.method,
                                                     .path = row.target,
                                                     .range = row.range,
                                                     .acceptEncoding = row.acceptEncoding});
      const std::string statusLine =
          "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason;
      std::string head = row.method + " " + row.target + " HTTP/1.1\r\nHost: " + host + "\r\n";
      if (!row.range.empty()) head += "Range: " + row.range + "\r\n";
      const std::string encoding = "Accept-Encoding: " + row.acceptEncoding + "\r\n";
      // States that no body follows, so the server has none to wait for.
      if (row.method == "POST") head += "Content-Length: 0\r\n";
      head += encoding + "Connection: close\r\n";
      const bool isHead = row.method == "HEAD";
      const Fields expected = withoutDateValue(answer.headers);
      ASSERT_FALSE(expected.empty());
      // Sorting hides the order in the library comparison, so the place of Date is checked on the
      // handler's own list.
      EXPECT_EQ(expected.front().first, "Date");
      if (row.plain) {
        rawhttp::Exchange plain = rawhttp::exchange(port, head + "\r\n", isHead);
        ASSERT_EQ(plain.responses.size(), 1u);
        EXPECT_EQ(plain.responses[0].statusLine, statusLine);
        // Whole lists are compared, in order: a field that is added, missing, repeated or moved on
        // the plain path fails the row.
        EXPECT_EQ(withoutDateValue(plain.responses[0].fields), expected);
      }
      rawhttp::Exchange library = rawhttp::exchange(port, head + encoding + "\r\n", isHead);
      ASSERT_EQ(library.responses.size(), 1u);
      EXPECT_EQ(library.responses[0].statusLine, statusLine);
      Fields sent = withoutDateValue(library.responses[0].fields);
      Fields sorted = expected;
      // Sorting both by name and then value drops only the order. Repeated fields stay in the
      // lists, so one sent twice by the library and once by the handler still shows.
      std::sort(sent.begin(), sent.end());
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sent, sorted);
    }
  }
}

}  // namespace
}  // namespace cabinet::origin
