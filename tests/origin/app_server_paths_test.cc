// The server answers plain requests itself and leaves the rest to the HTTP
// library: both ways must answer a request alike. Each row is asked once as
// a plain head and once with its Accept-Encoding repeated (the same value
// twice, which means the same), which the server leaves to the library.
#include <gtest/gtest.h>

#include <string>

#include "cabinet/origin/app_server.h"
#include "compress.h"
#include "raw_http.h"
#include "temp_root.h"

namespace cabinet::origin {
namespace {

TEST(AppServerPaths, PlainAndLibraryAnswersAgree) {
  TempRoot dir;
  dir.write(dir.root() / "digits.txt", "0123456789");
  dir.write(dir.root() / "level" / "index.html", "level page");
  dir.write(dir.root() / ".env", "TOKEN=secret");
  dir.write(dir.root() / "game.wasm.br", brotliOf("not really wasm"));
  dir.write(dir.root() / "big.bin", std::string(3 * 1024 * 1024, 'x'));
  for (const bool isolated : {true, false}) {
    auto started = AppServer::start({.webRoot = dir.root(), .crossOriginIsolated = isolated});
    ASSERT_TRUE(started) << started.error().message;
    const int port = (*started)->port();
    const std::string host = "127.0.0.1:" + std::to_string(port);
    struct Row {
      const char* what;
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
      const std::string head = row.method + " " + row.target + " HTTP/1.1\r\nHost: " + host +
                               "\r\n" + row.fields + "Connection: close\r\n";
      const std::string encoding = row.fields.substr(row.fields.find("Accept-Encoding"));
      const bool isHead = row.method == "HEAD";
      rawhttp::Exchange plain = rawhttp::exchange(port, head + "\r\n", isHead);
      rawhttp::Exchange library = rawhttp::exchange(port, head + encoding + "\r\n", isHead);
      ASSERT_EQ(plain.responses.size(), 1u);
      ASSERT_EQ(library.responses.size(), 1u);
      rawhttp::Response a = plain.responses[0], b = library.responses[0];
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

}  // namespace
}  // namespace cabinet::origin
