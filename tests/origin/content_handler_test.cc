/*
 * Calls ContentHandler::handle directly, without a server or socket, and checks the
 * ContentResponse it returns: status, kind, headers and the bytes it stands for. The fixture lays
 * out a small folder with an index page, a subfolder, an empty file, a dot file and a link leading
 * outside. A response carries either text or an open file with an offset and a length, and a
 * helper turns both forms into a string so that tables of cases can compare them.
 */
#include "cabinet/origin/content_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "compress.h"
#include "temp_root.h"

namespace cabinet::origin {
namespace {

// The bytes a response would send.
std::string body(const ContentResponse& response) {
  // Answers without an open file, such as errors and HEAD, carry their body in text, which may be
  // empty.
  if (!response.file) return response.text;
  std::string bytes(response.length, '\0');
  // Reads from the given offset without moving the file position. One call is enough for these few
  // bytes; a short read shortens the string and makes the comparison fail.
  ssize_t read =
      ::pread(response.file.get(), bytes.data(), bytes.size(), static_cast<off_t>(response.offset));
  // pread gives -1 on error, which must not be turned into a huge size.
  bytes.resize(read < 0 ? 0 : static_cast<std::size_t>(read));
  return bytes;
}

// Gives every test a fresh folder. Handlers are built in the tests themselves, because some need
// another root or isolation setting.
class ContentHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write(dir.root() / "index.html", "<p>home</p>");
    dir.write(dir.root() / "digits.txt", "0123456789");
    // The explicit length keeps the zero bytes, the first of which would otherwise end the string
    // at once.
    dir.write(dir.root() / "game.wasm", std::string("\0asm\1\0\0\0", 8));
    dir.write(dir.root() / "empty.bin", "");
    dir.write(dir.root() / "sub" / "index.html", "<p>sub</p>");
    dir.write(dir.root() / ".hidden", "hidden");
    dir.write(dir.outside() / "secret.txt", "secret");
    // The link itself lies inside the root, so only following it shows that its target does not.
    std::filesystem::create_symlink("../outside/secret.txt", dir.root() / "leak.txt");
  }
  TempRoot dir;
};

TEST_F(ContentHandlerTest, Requests) {
  struct Case {
    const char* method;
    const char* path;
    const char* range;
    int status;
    const char* contentType;
    const char* contentRange;  // nullptr: no such header
    const char* body;
  };
  // A list of two ranges and an unreadable range are both ignored, giving 200 and the whole file.
  // A readable one that starts at or past the end is a 416, and in an empty file even offset 0 is
  // past the end. The type on error rows is that of the message, not of the file asked for.
  // Outside, linked and hidden paths get the same 404 as a missing file, so the answer does not
  // tell them apart.
  const Case cases[] = {
      {"GET", "/", "", 200, "text/html; charset=utf-8", nullptr, "<p>home</p>"},
      {"GET", "/digits.txt", "", 200, "text/plain; charset=utf-8", nullptr, "0123456789"},
      {"GET", "/digits.txt", "bytes=2-4", 206, "text/plain; charset=utf-8", "bytes 2-4/10", "234"},
      {"GET", "/digits.txt", "bytes=7-", 206, "text/plain; charset=utf-8", "bytes 7-9/10", "789"},
      {"GET", "/digits.txt", "bytes=-2", 206, "text/plain; charset=utf-8", "bytes 8-9/10", "89"},
      {"GET", "/digits.txt", "bytes=0-1,4-5", 200, "text/plain; charset=utf-8", nullptr,
       "0123456789"},
      {"GET", "/digits.txt", "bytes=x", 200, "text/plain; charset=utf-8", nullptr, "0123456789"},
      {"GET", "/digits.txt", "bytes=10-", 416, "text/plain; charset=utf-8", "bytes */10",
       "Range Not Satisfiable\n"},
      {"GET", "/empty.bin", "", 200, "application/octet-stream", nullptr, ""},
      {"GET", "/empty.bin", "bytes=0-", 416, "text/plain; charset=utf-8", "bytes */0",
       "Range Not Satisfiable\n"},
      {"HEAD", "/digits.txt", "", 200, "text/plain; charset=utf-8", nullptr, ""},
      {"GET", "/missing.txt", "", 404, "text/plain; charset=utf-8", nullptr, "Not Found\n"},
      {"GET", "/leak.txt", "", 404, "text/plain; charset=utf-8", nullptr, "Not Found\n"},
      {"GET", "/%2e%2e/outside/secret.txt", "", 404, "text/plain; charset=utf-8", nullptr,
       "Not Found\n"},
      {"GET", "/../outside/secret.txt", "", 404, "text/plain; charset=utf-8", nullptr,
       "Not Found\n"},
      {"GET", "/sub", "", 308, "text/plain; charset=utf-8", nullptr, "Permanent Redirect\n"},
      {"GET", "/sub/", "", 200, "text/html; charset=utf-8", nullptr, "<p>sub</p>"},
      {"GET", "/.hidden", "", 404, "text/plain; charset=utf-8", nullptr, "Not Found\n"},
      {"POST", "/digits.txt", "", 405, "text/plain; charset=utf-8", nullptr,
       "Method Not Allowed\n"},
  };
  // One handler answers all the cases in turn, so no answer may depend on the one before.
  ContentHandler handler(dir.root());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " [" + c.range + "]");
    ContentResponse response = handler.handle(
        {.method = c.method, .path = c.path, .range = c.range, .acceptEncoding = ""});
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.contentType(), c.contentType);
    // Both branches need a common type, so the optional is spelled out. Comparing with nullopt
    // demands that the header is absent, not merely empty.
    EXPECT_EQ(response.header("Content-Range"),
              c.contentRange ? std::optional<std::string_view>(c.contentRange) : std::nullopt);
    EXPECT_EQ(body(response), c.body);
  }
}

TEST_F(ContentHandlerTest, HeadersDescribeTheBody) {
  ContentHandler handler(dir.root());
  auto partial = handler.handle(
      {.method = "GET", .path = "/game.wasm", .range = "bytes=1-3", .acceptEncoding = ""});
  EXPECT_EQ(partial.contentType(), "application/wasm");
  // Asked for in lower case here and in mixed case further down: header() has to ignore case.
  EXPECT_EQ(partial.header("content-length"), "3");
  EXPECT_EQ(partial.header("Accept-Ranges"), "bytes");
  // Offsets 1 to 3 skip the leading zero byte and stop before the version bytes.
  EXPECT_EQ(body(partial), "asm");

  auto head =
      handler.handle({.method = "HEAD", .path = "/digits.txt", .range = "", .acceptEncoding = ""});
  EXPECT_EQ(head.header("Content-Length"), "10");
  // The header still says 10, but there is no file and the length is 0, so a sender that goes by
  // these fields sends nothing.
  EXPECT_FALSE(head.file);
  EXPECT_EQ(head.length, 0u);

  auto folder = handler.handle(
      {.method = "GET", .path = "/sub", .range = "", .acceptEncoding = "", .query = "level=2"});
  // The slash goes between path and query: "/sub" with "level=2" becomes "/sub/?level=2". Dropping
  // the query would lose the page's parameters on the redirect.
  EXPECT_EQ(folder.header("Location"), "/sub/?level=2");

  auto refused =
      handler.handle({.method = "PUT", .path = "/digits.txt", .range = "", .acceptEncoding = ""});
  EXPECT_EQ(refused.header("Allow"), "GET, HEAD");
}

// The answer as sent: its kind, and every header name in the order sent.
TEST_F(ContentHandlerTest, TheFinishedAnswer) {
  dir.write(dir.root() / "game.js.gz", gzipOf("var a;\n"));
  // Gzip members placed one after another still form a valid gzip file, whose content is both
  // texts joined.
  dir.write(dir.root() / "joined.js.gz", gzipOf("var a;\n") + gzipOf("var b;\n"));
  using Names = std::vector<std::string>;
  // These two appear only when the handler is isolated; the three below are expected on every
  // answer.
  const Names isolation = {"Cross-Origin-Opener-Policy", "Cross-Origin-Embedder-Policy"};
  const Names every = {"Cross-Origin-Resource-Policy", "X-Content-Type-Options", "Cache-Control"};
  struct Case {
    const char* what;
    const char* method;
    const char* path;
    const char* range;
    const char* acceptEncoding;
    AnswerKind kind;
    Names own;         // between Date and those of every answer
    // Empty by default, so only the decoded rows have to fill it in.
    Names after = {};  // after those of every answer
  };
  // Order matters: a served range puts Content-Range before Content-Length, a 416 the other way
  // round. Decoded answers have Transfer-Encoding in place of Content-Length, and a HEAD lists the
  // same names as its GET. The file of two members is decoded even for a client that accepts gzip,
  // unlike the file of one.
  const Case cases[] = {
      {"a file",
       "GET",
       "/digits.txt",
       "",
       "",
       AnswerKind::Served,
       {"Content-Type", "Content-Length", "Accept-Ranges"}},
      {"its head",
       "HEAD",
       "/digits.txt",
       "",
       "",
       AnswerKind::Served,
       {"Content-Type", "Content-Length", "Accept-Ranges"}},
      {"a range",
       "GET",
       "/digits.txt",
       "bytes=1-2",
       "",
       AnswerKind::Served,
       {"Content-Type", "Content-Range", "Content-Length", "Accept-Ranges"}},
      {"a range past the end",
       "GET",
       "/digits.txt",
       "bytes=10-",
       "",
       AnswerKind::Served,
       {"Content-Type", "Content-Length", "Content-Range", "Accept-Ranges"}},
      {"nothing",
       "GET",
       "/missing",
       "",
       "",
       AnswerKind::Served,
       {"Content-Type", "Content-Length"}},
      {"a method not allowed",
       "PUT",
       "/digits.txt",
       "",
       "",
       AnswerKind::Served,
       {"Content-Type", "Content-Length", "Allow"}},
      {"a folder without its slash",
       "GET",
       "/sub",
       "",
       "",
       AnswerKind::Redirect,
       {"Content-Type", "Content-Length", "Location"}},
      {"gzip passed on",
       "GET",
       "/game.js.gz",
       "",
       "gzip",
       AnswerKind::Served,
       {"Content-Type", "Content-Encoding", "Content-Length", "Vary", "Accept-Ranges"}},
      {"gzip decoded",
       "GET",
       "/game.js.gz",
       "",
       "",
       AnswerKind::Decoded,
       {"Content-Type", "Vary", "Accept-Ranges"},
       {"Transfer-Encoding"}},
      {"gzip of two members, decoded for a client that decodes gzip",
       "GET",
       "/joined.js.gz",
       "",
       "gzip",
       AnswerKind::Decoded,
       {"Content-Type", "Vary", "Accept-Ranges"},
       {"Transfer-Encoding"}},
      {"its head",
       "HEAD",
       "/joined.js.gz",
       "",
       "gzip",
       AnswerKind::Decoded,
       {"Content-Type", "Vary", "Accept-Ranges"},
       {"Transfer-Encoding"}},
  };
  for (const bool isolated : {true, false}) {
    // The flag is fixed at construction here, so each setting gets its own handler and runs
    // through the whole table.
    ContentHandler handler(dir.root(), isolated);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (isolated ? ", isolated" : ""));
      const ContentResponse response = handler.handle({.method = c.method,
                                                       .path = c.path,
                                                       .range = c.range,
                                                       .acceptEncoding = c.acceptEncoding});
      EXPECT_EQ(response.kind, c.kind);
      // Builds the list in sending order: Date, the row's own, isolation, the common three, then
      // the rest. The "nothing" row has 1 + 2 + 3 = 6 names, or 8 when isolated.
      Names expected = {"Date"};
      expected.insert(expected.end(), c.own.begin(), c.own.end());
      if (isolated) expected.insert(expected.end(), isolation.begin(), isolation.end());
      expected.insert(expected.end(), every.begin(), every.end());
      expected.insert(expected.end(), c.after.begin(), c.after.end());
      Names names;
      for (const auto& [name, value] : response.headers) names.push_back(name);
      // Comparing whole lists also catches a header that is extra, repeated or out of place.
      EXPECT_EQ(names, expected);
      // The time changes from run to run, but the HTTP date format has a fixed width of 29
      // characters, so the length is compared.
      EXPECT_EQ(response.header("Date")->size(),
                std::string("Sun, 06 Nov 1994 08:49:37 GMT").size());
    }
  }
}

TEST_F(ContentHandlerTest, MissingRootServesNothing) {
  // This folder is never created. Building the handler must still work, and the fault shows only
  // as a 404 when a request comes.
  ContentHandler handler(dir.root() / "nowhere");
  EXPECT_EQ(
      handler.handle({.method = "GET", .path = "/", .range = "", .acceptEncoding = ""}).status,
      404);
  // A root that exists but is a file must behave the same and not serve its own content for "/".
  ContentHandler fileAsRoot(dir.root() / "digits.txt");
  EXPECT_EQ(
      fileAsRoot.handle({.method = "GET", .path = "/", .range = "", .acceptEncoding = ""}).status,
      404);
}

}  // namespace
}  // namespace cabinet::origin
