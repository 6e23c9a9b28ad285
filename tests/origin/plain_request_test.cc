/*
 * Checks parsePlainRequest, which takes the raw bytes of a request and the expected host and
 * returns an optional result. The first test asks only whether a value comes back, over a table of
 * heads; the second takes one accepted head and compares the parts read from it. An empty result
 * means "not handled here" rather than an error answer, so the parser may turn down a head that is
 * valid HTTP, such as a POST.
 */
#include "plain_request.h"

#include <gtest/gtest.h>

#include <string>

namespace cabinet::origin {
namespace {

// Both the host given to the parser and the one written into the heads, so the two agree, port
// included. The row with another Host keeps the port and changes only the name.
constexpr const char* kHost = "127.0.0.1:8080";

// Which heads the server answers itself; every other one goes to the HTTP
// library, which applies its own rules and refuseRequestHead's.
TEST(ParsePlainRequest, PlainOrTheLibrarys) {
  struct Case {
    const char* what;
    std::string head;
    bool plain;
  };
  const std::string host = std::string("Host: ") + kHost + "\r\n";
  // The accepted rows matter as much as the refused ones: dots inside names, as in /a..b/..c/.d,
  // must pass, while a whole segment of one or two dots must not. The capitalised Close is
  // accepted, but Upgrade as the Connection value is refused.
  const Case cases[] = {
      {"a GET", "GET /a.png HTTP/1.1\r\n" + host + "\r\n", true},
      {"a HEAD", "HEAD /a.png HTTP/1.1\r\n" + host + "\r\n", true},
      {"a browser's fields",
       "GET /a.png HTTP/1.1\r\n" + host +
           "User-Agent: x\r\nAccept: */*\r\nAccept-Encoding: gzip, br\r\nRange: bytes=0-1\r\n"
           "Connection: keep-alive\r\nReferer: http://127.0.0.1:8080/\r\n\r\n",
       true},
      {"Connection: close", "GET / HTTP/1.1\r\n" + host + "Connection: Close\r\n\r\n", true},
      {"dots inside names", "GET /a..b/..c/.d HTTP/1.1\r\n" + host + "\r\n", true},
      {"an incomplete head", "GET / HTTP/1.1\r\n" + host, false},
      {"a POST", "POST / HTTP/1.1\r\n" + host + "\r\n", false},
      {"a lower-case method", "get / HTTP/1.1\r\n" + host + "\r\n", false},
      {"HTTP/1.0", "GET / HTTP/1.0\r\n" + host + "\r\n", false},
      {"an absolute-form target", "GET http://127.0.0.1:8080/ HTTP/1.1\r\n" + host + "\r\n", false},
      {"an asterisk", "GET * HTTP/1.1\r\n" + host + "\r\n", false},
      {"a dot-dot segment", "GET /a/../b HTTP/1.1\r\n" + host + "\r\n", false},
      {"a trailing dot-dot", "GET /a/.. HTTP/1.1\r\n" + host + "\r\n", false},
      {"a dot segment", "GET /./a HTTP/1.1\r\n" + host + "\r\n", false},
      {"a fragment", "GET /a#b HTTP/1.1\r\n" + host + "\r\n", false},
      {"a raw byte above ASCII", "GET /caf\xC3\xA9 HTTP/1.1\r\n" + host + "\r\n", false},
      {"two spaces", "GET  / HTTP/1.1\r\n" + host + "\r\n", false},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", false},
      {"two Hosts", "GET / HTTP/1.1\r\n" + host + host + "\r\n", false},
      {"another Host", "GET / HTTP/1.1\r\nHost: evil.example:8080\r\n\r\n", false},
      {"a Content-Length", "GET / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", false},
      {"a Transfer-Encoding", "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n",
       false},
      {"an Expect", "GET / HTTP/1.1\r\n" + host + "Expect: 100-continue\r\n\r\n", false},
      {"an Upgrade", "GET / HTTP/1.1\r\n" + host + "Upgrade: websocket\r\n\r\n", false},
      {"another Connection", "GET / HTTP/1.1\r\n" + host + "Connection: Upgrade\r\n\r\n", false},
      {"two Ranges", "GET / HTTP/1.1\r\n" + host + "Range: bytes=0-1\r\nRange: bytes=2-3\r\n\r\n",
       false},
      {"two Accept-Encodings",
       "GET / HTTP/1.1\r\n" + host + "Accept-Encoding: br\r\nAccept-Encoding: gzip\r\n\r\n", false},
      {"a folded line", "GET / HTTP/1.1\r\n" + host + "X-A: 1\r\n 2\r\n\r\n", false},
      {"a bare LF", "GET / HTTP/1.1\n" + host + "\r\n", false},
      {"a bare LF in a field", "GET / HTTP/1.1\r\nX-A: 1\nHost: 127.0.0.1:8080\r\n\r\n", false},
      {"a space before the colon", "GET / HTTP/1.1\r\n" + host + "X-A : 1\r\n\r\n", false},
      {"an empty name", "GET / HTTP/1.1\r\n" + host + ": 1\r\n\r\n", false},
      {"a NUL in a value", std::string("GET / HTTP/1.1\r\n") + host + "X-A: a\0b\r\n\r\n", false},
      {"a byte above ASCII in a value", "GET / HTTP/1.1\r\n" + host + "X-A: caf\xC3\xA9\r\n\r\n",
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsePlainRequest(c.head, kHost).has_value(), c.plain) << c.what;
  }
}

TEST(ParsePlainRequest, TheRequestsParts) {
  // One head that tries several rules at once: a lower-case field name, extra blanks around the
  // range value, and the start of a second request after the blank line, as a pipelining client
  // would send.
  const std::string head = std::string("GET /level/?stage=2 HTTP/1.1\r\nHost: ") + kHost +
                           "\r\nrange:  bytes=3-5 \r\nAccept-Encoding: br\r\n\r\nGET /next";
  auto request = parsePlainRequest(head, kHost);
  // Stops the test on an empty optional, because the checks below dereference it.
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->path, "/level/");
  EXPECT_EQ(request->query, "stage=2");
  EXPECT_EQ(request->range, "bytes=3-5");
  EXPECT_EQ(request->acceptEncoding, "br");
  // The length runs through the blank line and no further: the whole string is 104 bytes and the
  // trailing GET /next is 9, so 95 is expected. That offset is where the next request starts.
  EXPECT_EQ(request->headLength, head.size() - std::string("GET /next").size());
  EXPECT_FALSE(request->close);
}

}  // namespace
}  // namespace cabinet::origin
