// The game's server against raw requests, one row per protocol rule: what a
// hostile or careless client puts on the wire, and what must come back.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cabinet/origin/app_server.h"
#include "compress.h"
#include "raw_http.h"
#include "temp_root.h"

namespace cabinet::origin {
namespace {

// Sends raw request text to a server over a folder of awkward names, links and compressed files,
// and checks what comes back. The fixture writes the folder and starts the server; most tests then
// list rows of a request and its expected answer, and `check` sends each on its own connection and
// compares them. Some tests add files while the server is already running, and always before the
// request that needs them. The last test drives its socket by hand, because it must delay its
// reading, and uses the numbered lines made here as a body in which lost or misplaced bytes show.
std::string sample(std::size_t bytes) {
  std::string text;
  // The lines run 0, 919, 838, 757 and repeat after 1,000 of them, or 8,890 bytes. Whole lines are
  // added, so the text can pass `bytes` by up to 8. The int product holds up to i = 271,181, about
  // 2.4 MB of text; the 2 MiB asked for below ends near i = 236,000, so a much longer sample needs
  // a wider type.
  for (int i = 0; text.size() < bytes; ++i)
    text += "line " + std::to_string(i * 7919 % 1000) + "\n";
  return text;
}

class AppServerProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write(dir.root() / "digits.txt", "0123456789");
    dir.write(dir.root() / "100%.txt", "hundred");
    // This name and "a b.txt" exist together so that decoding twice shows: the wrong file would be
    // found, with other contents, and not just a 404.
    dir.write(dir.root() / "a%20b.txt", "literal");
    dir.write(dir.root() / "a b.txt", "spaced");
    dir.write(dir.root() / "caf\xC3\xA9.txt", "accent");
    dir.write(dir.root() / "a" / "b.txt", "nested");
    dir.write(dir.root() / ".env", "TOKEN=secret");
    dir.write(dir.root() / ".git" / "config", "[core] secret");
    // A relative link target is resolved from the link's own folder, so this one points to the
    // dotfile beside it.
    std::filesystem::create_symlink(".env", dir.root() / "env.txt");
    dir.write(dir.root() / "level" / "index.html", "level page");
    dir.write(dir.outside() / "secret.txt", "secret");
    // The link itself has a plain name inside the root; only following it shows that it leads
    // outside.
    std::filesystem::create_symlink("../outside/secret.txt", dir.root() / "leak.txt");
    // Two gzip streams end to end are one valid gzip file, and decoding it whole gives both lines.
    dir.write(dir.root() / "Build" / "game.js.gz", gzipOf("var a = 1;\n") + gzipOf("var b = 2;\n"));
    dir.write(dir.root() / "broken.js.gz", "this is no gzip stream");
    auto started = AppServer::start({.webRoot = dir.root()});
    ASSERT_TRUE(started) << started.error().message;
    // The server is moved out of the local result, which would otherwise end it when SetUp
    // returns.
    server = std::move(started.value());
    // Holds the port as well, since the tests use it both as the Host field and inside
    // absolute-form targets.
    host = "127.0.0.1:" + std::to_string(server->port());
  }

  // A request that asks the server to close after it, so reading ends there.
  std::string ask(const std::string& method, const std::string& target) const {
    return method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  }

  // Streams of 2 MB, long enough to break after their first bytes are sent;
  // made by the one test that reads them, as compressing them takes a while.
  void writeLongStreams() {
    const std::string big = sample(2 * 1024 * 1024);
    dir.write(dir.root() / "tail.data.gz", gzipOf(big) + "junk");
    const std::string br = brotliOf(big);
    // Half of the stream decodes well for a while and then ends without its final block.
    dir.write(dir.root() / "cut.wasm.br", br.substr(0, br.size() / 2));
    dir.write(dir.root() / "tail.wasm.br", br + "junk");
  }

  // Members are destroyed in reverse order, so the server goes before the folder object it serves
  // from.
  TempRoot dir;
  std::unique_ptr<AppServer> server;
  std::string host;
};

// Rows are filled by position, so the order of the fields matters: to set `complete` or `closes`,
// a row must first give a body and headers, with std::nullopt and {} standing for no check.
struct Row {
  const char* rule;
  std::string request;
  int status;
  // Without a value the body is not compared; an empty string demands an empty body, as the HEAD
  // rows do.
  std::optional<std::string> body = std::nullopt;
  std::vector<std::pair<std::string, std::string>> headers = {};  // "": must be absent
  bool complete = true;  // the whole body came, its closing chunk included
  bool closes = false;   // the server ends the connection after its answer
  // Counts the responses on the connection. Where a second request is tucked behind a refused one,
  // 1 means that it was not answered.
  std::size_t answers = 1;
};

void check(const Row& row, int port) {
  SCOPED_TRACE(row.rule);
  // The reader has to know: an answer to HEAD may carry Content-Length: 10 and yet no body.
  const bool head = row.request.compare(0, 5, "HEAD ") == 0;
  rawhttp::Exchange got = rawhttp::exchange(port, row.request, head);
  // Fatal, because front() below needs at least one response. It leaves this function only, so the
  // caller goes on with its next row.
  ASSERT_EQ(got.responses.size(), row.answers);
  const rawhttp::Response& answer = got.responses.front();
  EXPECT_EQ(answer.status, row.status);
  if (row.body) {
    EXPECT_EQ(answer.body, *row.body);
  }
  for (const auto& [name, value] : row.headers) {
    auto it = answer.headers.find(name);
    if (value.empty()) {
      // The streamed text is evaluated only when the expectation fails, that is when the field was
      // found, so `it` is not read at the end of the map.
      EXPECT_EQ(it, answer.headers.end()) << name << ": " << it->second;
    } else {
      ASSERT_NE(it, answer.headers.end()) << name;
      EXPECT_EQ(it->second, value) << name;
    }
  }
  EXPECT_EQ(answer.complete, row.complete);
  // Checked one way only: a row with `closes` false says nothing about the connection staying
  // open.
  if (row.closes) {
    EXPECT_TRUE(got.closed);
  }
  // The files that must not be served all contain this word, so a leak fails any row, even one
  // that compares no body.
  EXPECT_EQ(answer.body.find("secret"), std::string::npos);
}

TEST_F(AppServerProtocol, PathsAreDecodedOnce) {
  // With one decoding /a%2520b.txt becomes a%20b.txt, whose contents are "literal"; a second would
  // reach "a b.txt" and answer "spaced". The encoded slash gets 404 although a/b.txt exists, which
  // shows that it is refused and not merely unmatched.
  const Row rows[] = {
      {"a % in a name", ask("GET", "/100%25.txt"), 200, "hundred"},
      {"an escaped % is not decoded again", ask("GET", "/a%2520b.txt"), 200, "literal"},
      {"a space", ask("GET", "/a%20b.txt"), 200, "spaced"},
      {"non-ASCII, escaped", ask("GET", "/caf%C3%A9.txt"), 200, "accent"},
      {"an encoded slash is refused", ask("GET", "/a%2fb.txt"), 404},
      {"the same file by its real slash", ask("GET", "/a/b.txt"), 200, "nested"},
      {"an encoded dot-dot", ask("GET", "/%2e%2e/outside/secret.txt"), 404},
      {"dot-dot between encoded slashes", ask("GET", "/..%2foutside%2fsecret.txt"), 404},
      {"an encoded NUL", ask("GET", "/digits.txt%00.png"), 404},
      {"an encoded backslash", ask("GET", "/..%5coutside%5csecret.txt"), 404},
      {"a link out of the root", ask("GET", "/leak.txt"), 404},
  };
  for (const Row& row : rows) check(row, server->port());
}

TEST_F(AppServerProtocol, DotfilesAreNotServed) {
  // The rule has to hold for the decoded name (%2eenv is .env) and for the file a link ends at,
  // not just for the target as written.
  const Row rows[] = {
      {"a dotfile", ask("GET", "/.env"), 404},
      {"a file in a dot-folder", ask("GET", "/.git/config"), 404},
      {"a dotfile named by an escape", ask("GET", "/%2eenv"), 404},
      {"a link to a dotfile", ask("GET", "/env.txt"), 404},
  };
  for (const Row& row : rows) check(row, server->port());
}

TEST_F(AppServerProtocol, FoldersLiveUnderTheirSlash) {
  // A browser resolves a page's relative links against its address: from /level the link "a.png"
  // means /a.png, from /level/ it means /level/a.png. Hence the redirect, which must keep the
  // query for the page to see it.
  const Row rows[] = {
      {"a folder without its slash",
       ask("GET", "/level"),
       308,
       std::nullopt,
       {{"location", "/level/"}}},
      {"the query goes along",
       ask("GET", "/level?stage=2"),
       308,
       std::nullopt,
       {{"location", "/level/?stage=2"}}},
      {"its index under the slash", ask("GET", "/level/"), 200, "level page"},
      {"a file is no folder", ask("GET", "/digits.txt/"), 404},
  };
  for (const Row& row : rows) check(row, server->port());
}

TEST_F(AppServerProtocol, HeadAnswersWhatGetWould) {
  // The stored file's length is known, so HEAD tells it. A decoded body goes out in chunks with no
  // length given, and HEAD must show the same fields. The broken stream must give 500 here too, so
  // its fault has to be found even though no body is sent.
  const Row rows[] = {
      {"a file", ask("HEAD", "/digits.txt"), 200, "", {{"content-length", "10"}}},
      {"a file decoded on the way",
       ask("HEAD", "/Build/game.js.gz"),
       200,
       "",
       {{"content-length", ""},
        {"transfer-encoding", "chunked"},
        {"content-type", "text/javascript; charset=utf-8"}}},
      {"a folder without its slash", ask("HEAD", "/level"), 308, "", {{"location", "/level/"}}},
      {"a stream broken from its start", ask("HEAD", "/broken.js.gz"), 500},
      {"nothing", ask("HEAD", "/missing"), 404},
  };
  for (const Row& row : rows) check(row, server->port());
}

TEST_F(AppServerProtocol, DecodedBodiesAreWholeOrVisiblyBroken) {
  // Must come before the rows are sent, as three of them ask for these files.
  writeLongStreams();
  // Once the 200 and the first bytes are out, the status can't be taken back. A fault found later
  // can only show as a body without its closing chunk, hence `complete` false; a fault at the very
  // start still leaves time for a 500.
  const Row rows[] = {
      {"every gzip member", ask("GET", "/Build/game.js.gz"), 200, "var a = 1;\nvar b = 2;\n"},
      {"broken from its start: 500 before any byte", ask("GET", "/broken.js.gz"), 500},
      {"gzip, garbage after the stream", ask("GET", "/tail.data.gz"), 200, std::nullopt, {}, false},
      {"brotli cut short", ask("GET", "/cut.wasm.br"), 200, std::nullopt, {}, false},
      {"brotli, garbage after the stream",
       ask("GET", "/tail.wasm.br"),
       200,
       std::nullopt,
       {},
       false},
  };
  for (const Row& row : rows) check(row, server->port());
}

// A client that decodes gzip itself decodes only a file's first member: a
// file of several is decoded by the server for it, whole; one of a single
// member goes as stored.
TEST_F(AppServerProtocol, GzipOfSeveralMembersComesWhole) {
  dir.write(dir.root() / "one.js.gz", gzipOf("var one = 1;\n"));
  const auto gzipClient = [this](const std::string& method, const std::string& target) {
    return method + " " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nAccept-Encoding: gzip, deflate\r\nConnection: close\r\n\r\n";
  };
  // Each row checks the fields along with the body: decoded text labelled gzip, or stored bytes
  // without the label, would be unreadable to the client. For the single member the expected body
  // is the compressed bytes themselves.
  const Row rows[] = {
      {"two members, to a client that decodes gzip",
       gzipClient("GET", "/Build/game.js.gz"),
       200,
       "var a = 1;\nvar b = 2;\n",
       {{"content-encoding", ""}, {"content-length", ""}, {"transfer-encoding", "chunked"}}},
      {"its head",
       gzipClient("HEAD", "/Build/game.js.gz"),
       200,
       "",
       {{"content-encoding", ""}, {"content-length", ""}, {"transfer-encoding", "chunked"}}},
      {"one member, to a client that decodes gzip",
       gzipClient("GET", "/one.js.gz"),
       200,
       gzipOf("var one = 1;\n"),
       {{"content-encoding", "gzip"}, {"transfer-encoding", ""}}},
  };
  for (const Row& row : rows) check(row, server->port());
}

TEST_F(AppServerProtocol, FramingAndHostByTheRules) {
  const std::string port = std::to_string(server->port());
  // A complete request placed behind a doubtful one. If the server read on after its refusal, this
  // would be answered too and the count of responses would be 2. It doesn't ask for a close, so in
  // those rows the connection ends by the server's own decision.
  const std::string hidden = "GET /digits.txt HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
  // With lengths 0 and 5 before "hello", one reading starts the next request at "hello" and the
  // other after it. As the two can't be told apart, the server must answer 400 and close. Repeated
  // Hosts are refused even when equal. A single well-formed Host that names another site gets 421,
  // and an absolute-form target is held to the same rule, whatever the Host field says.
  const Row rows[] = {
      {"Content-Length beside Transfer-Encoding",
       "GET /digits.txt HTTP/1.1\r\nHost: " + host +
           "\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden,
       400,
       std::nullopt,
       {},
       true,
       true},
      {"two Content-Lengths that differ",
       "GET /digits.txt HTTP/1.1\r\nHost: " + host +
           "\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\nhello" + hidden,
       400,
       std::nullopt,
       {},
       true,
       true},
      {"a Content-Length list that differs",
       "GET /digits.txt HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 0, 5\r\n\r\nhello" +
           hidden,
       400,
       std::nullopt,
       {},
       true,
       true},
      {"two Hosts, a foreign one first",
       "GET /digits.txt HTTP/1.1\r\nHost: evil.example:" + port + "\r\nHost: " + host + "\r\n\r\n" +
           hidden,
       400,
       std::nullopt,
       {},
       true,
       true},
      {"two equal Hosts",
       "GET /digits.txt HTTP/1.1\r\nHost: " + host + "\r\nHost: " + host + "\r\n\r\n" + hidden,
       400,
       std::nullopt,
       {},
       true,
       true},
      {"another Host",
       "GET /digits.txt HTTP/1.1\r\nHost: evil.example:" + port + "\r\nConnection: close\r\n\r\n",
       421, "Misdirected Request\n"},
      {"an absolute-form target naming another host",
       "GET http://evil.example:" + port + "/digits.txt HTTP/1.1\r\nHost: " + host +
           "\r\nConnection: close\r\n\r\n",
       421, "Misdirected Request\n"},
      {"an absolute-form target naming this origin", ask("GET", "http://" + host + "/digits.txt"),
       200, "0123456789"},
      {"two requests on one kept-alive connection",
       hidden + ask("GET", "/digits.txt"),
       200,
       "0123456789",
       {},
       true,
       true,
       2},
      {"HTTP/1.1 without Host", "GET /digits.txt HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
      {"HTTP/1.0 without Host", "GET /digits.txt HTTP/1.0\r\n\r\n", 200, "0123456789"},
  };
  for (const Row& row : rows) check(row, server->port());
}

// What a browser is told each file is, named as engines' exports name them.
TEST_F(AppServerProtocol, ContentTypeByTheFileName) {
  struct File {
    const char* rule;
    const char* path;
    const char* type;
  };
  // The type comes from the last suffix of the last path component, in any letter case:
  // dir.js/level has none. For saves.tar.gz the body must come back as stored with no
  // Content-Encoding, so .gz after .tar is not taken for a web encoding.
  const File files[] = {
      {"a WebAssembly module", "Build/game.wasm", "application/wasm"},
      {"a classic script", "Build/game.js", "text/javascript; charset=utf-8"},
      {"a module script", "main.mjs", "text/javascript; charset=utf-8"},
      {"packed game data", "Build/game.data", "application/octet-stream"},
      {"a resource pack", "game.pck", "application/octet-stream"},
      {"a binary model", "models/ship.glb", "model/gltf-binary"},
      {"a GPU texture", "textures/ground.ktx2", "image/ktx2"},
      {"JSON", "levels/one.json", "application/json"},
      {"a WebP image", "sprites.webp", "image/webp"},
      {"Ogg audio", "music.ogg", "audio/ogg"},
      {"MP3 audio", "music.mp3", "audio/mpeg"},
      {"WAV audio", "hit.wav", "audio/wav"},
      {"a web font", "fonts/ui.woff2", "font/woff2"},
      {"an SVG image", "logo.svg", "image/svg+xml"},
      {"a page", "index.html", "text/html; charset=utf-8"},
      {"a style sheet", "style.css", "text/css; charset=utf-8"},
      {"an unknown suffix", "save.xyz", "application/octet-stream"},
      {"a suffix in capitals", "SHOUT.PNG", "image/png"},
      {"a suffix in mixed case", "Build/Game.Wasm", "application/wasm"},
      {"no suffix", "Makefile", "application/octet-stream"},
      {"a name ending in a dot", "trailing.", "application/octet-stream"},
      {"a folder's suffix is not the file's", "dir.js/level", "application/octet-stream"},
      {"an archive's inner suffix is not its type", "saves.tar.gz", "application/octet-stream"},
  };
  std::vector<Row> rows;
  for (const File& file : files) {
    // Each file contains its own path, so the body check also proves that the right file was
    // answered.
    dir.write(dir.root() / file.path, file.path);
    rows.push_back({file.rule,
                    ask("GET", std::string("/") + file.path),
                    200,
                    file.path,
                    {{"content-type", file.type}, {"content-encoding", ""}}});
  }
  // A precompressed file is typed by the name inside its encoding's suffix.
  dir.write(dir.root() / "Build" / "logic.wasm.br", brotliOf("module"));
  rows.push_back({"brotli, passed on: the inner type",
                  "GET /Build/logic.wasm.br HTTP/1.1\r\nHost: " + host +
                      "\r\nAccept-Encoding: br\r\nConnection: close\r\n\r\n",
                  200,
                  brotliOf("module"),
                  {{"content-type", "application/wasm"}, {"content-encoding", "br"}}});
  // Both suffixes are in capitals, so the encoding and the inner type must each be recognised
  // without regard to case.
  dir.write(dir.root() / "Build" / "LOADER.JS.GZ", gzipOf("var loader;"));
  rows.push_back({"gzip in capitals, decoded: the inner type",
                  ask("GET", "/Build/LOADER.JS.GZ"),
                  200,
                  "var loader;",
                  {{"content-type", "text/javascript; charset=utf-8"}, {"content-encoding", ""}}});
  for (const Row& row : rows) check(row, server->port());
}

// A client slower than the server: answers of a file near the plain path's
// bound, asked for on one connection more times than the socket buffers
// hold, come whole and in order as the client reads them.
TEST_F(AppServerProtocol, SlowReaderGetsEveryByte) {
  const std::string body = sample(1000 * 1024);
  dir.write(dir.root() / "level.bin", body);
  // This connection is made by hand because `check` reads its answer straight away.
  const int fd = rawhttp::connectTo(server->port());
  ASSERT_GE(fd, 0);
  const std::size_t asks = 8;
  std::string gets;
  // The requests go out together without Connection: close, so the server has all eight to answer
  // on one connection and does not end it afterwards.
  for (std::size_t i = 0; i < asks; ++i)
    gets += "GET /level.bin HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
  ASSERT_TRUE(rawhttp::sendAll(fd, gets));
  // Read only once the server has met a full socket.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The connection stays open after the last answer, so a missing byte would leave recv waiting
  // for good. With the limit it returns -1 after 5 seconds.
  timeval patience{.tv_sec = 5, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  std::string in;
  std::vector<char> piece(1 << 16);
  for (;;) {
    const ssize_t n = ::recv(fd, piece.data(), piece.size(), 0);
    // The end of the stream, an error and the time limit all stop the reading; what has arrived is
    // then judged below.
    if (n <= 0) break;
    in.append(piece.data(), static_cast<std::size_t>(n));
    // Parsing starts from the first byte each time, so it waits until the bodies alone could be
    // there, about 8 MB. The headers make the full total larger, so this mark is always passed
    // before the last byte.
    if (in.size() < asks * body.size()) continue;
    const auto answers = rawhttp::parse(in, false);
    // The last answer may have its head in but not its whole body, so the count alone is not
    // enough to stop.
    if (answers.size() == asks && answers.back().complete) break;
  }
  ::close(fd);
  // Parsed again because the loop may also have ended early, with answers missing or cut.
  const auto answers = rawhttp::parse(in, false);
  ASSERT_EQ(answers.size(), asks);
  for (const auto& answer : answers) {
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.complete);
    // Compared inside EXPECT_TRUE so that a failure prints a size and not two bodies of a megabyte
    // each.
    EXPECT_TRUE(answer.body == body) << "a body of " << answer.body.size() << " bytes differs";
  }
}

}  // namespace
}  // namespace cabinet::origin
