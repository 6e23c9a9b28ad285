/*
 * Serves a temporary folder through MediaServer on a loopback port and fetches from it with
 * libcurl. The fixture writes the files, starts the server and splits off the origin of its base
 * URL; tests build their URLs from these parts and pass them to request(), which returns status,
 * headers and body. They check the random prefix, which paths are served or refused, byte ranges,
 * cross-origin headers and bodies of several megabytes.
 */
#include "cabinet/bridge/media_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "temp_root.h"

namespace cabinet::bridge {
namespace {

struct HttpAnswer {
  // Stays 0 when the transfer itself fails, so it matches no status a test expects.
  long status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One request with the path sent exactly as written.
HttpAnswer request(const std::string& url, const std::string& range = "",
                   const std::string& origin = "", const char* method = "GET") {
  HttpAnswer answer;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Without this libcurl would resolve the ../ segments itself and the server would never see
  // them.
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  // A HEAD answer states a Content-Length but sends no body; CURLOPT_NOBODY keeps curl from
  // waiting for one.
  if (std::string(method) == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  // curl_slist_append copies its text, so the temporary strings may go, but the list itself must
  // live until the transfer is over.
  curl_slist* headers = nullptr;
  if (!range.empty()) headers = curl_slist_append(headers, ("Range: " + range).c_str());
  if (!origin.empty()) headers = curl_slist_append(headers, ("Origin: " + origin).c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  // The plus sign turns the lambda into a plain function pointer, which a variadic call needs.
  // Returning a count other than n would make curl abort.
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, n);
        return n;
      });
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
  curl_easy_setopt(
      curl, CURLOPT_HEADERFUNCTION, +[](char* data, size_t, size_t n, void* out) {
        // curl passes one header line at a time, without a closing NUL. The status line has no
        // colon and is skipped; "Content-Length: 10\r\n" is stored as content-length with the
        // value 10.
        std::string line(data, n);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
          std::string name = line.substr(0, colon);
          for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          std::string value = line.substr(colon + 1);
          value.erase(0, value.find_first_not_of(' '));
          value.erase(value.find_last_not_of("\r\n") + 1);
          (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
        }
        return n;
      });
  if (curl_easy_perform(curl) == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

class MediaServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write(dir.root() / "digits.txt", "0123456789");
    dir.write(dir.root() / "tone.wav", "RIFF....WAVE");
    dir.write(dir.root() / "a b.txt", "spaced");
    dir.write(dir.outside() / "secret.txt", "secret");
    // A link's relative target is resolved from the folder that holds the link, so this leads out
    // of the root to the secret file.
    std::filesystem::create_symlink("../outside/secret.txt", dir.root() / "leak.txt");
    server = MediaServer::start(dir.root());
    ASSERT_TRUE(server);
    base = server->baseUrl();
    origin = base.substr(0, base.find('/', 7));
  }

  // Declared before the server so that it is destroyed after it: the folder outlasts the server
  // that reads from it.
  TempRoot dir;
  std::unique_ptr<MediaServer> server;
  std::string base;    // http://127.0.0.1:PORT/PREFIX/
  std::string origin;  // http://127.0.0.1:PORT
};

TEST_F(MediaServerTest, BaseUrlIsLoopbackWithARandomPrefix) {
  ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
  std::string prefix = base.substr(origin.size());
  // 32 hex digits and the slashes on both sides make 34.
  EXPECT_EQ(prefix.size(), 34u) << prefix;
  EXPECT_EQ(prefix.find_first_not_of("/0123456789abcdef"), std::string::npos) << prefix;
  // A second server on the same folder must draw a different prefix.
  auto other = MediaServer::start(dir.root());
  ASSERT_TRUE(other);
  EXPECT_NE(other->baseUrl().substr(other->baseUrl().find('/', 7)), prefix);
}

TEST_F(MediaServerTest, Requests) {
  struct Case {
    std::string url;
    std::string range;
    long status;              // kRefused: 404, or 400 from the HTTP library's own checks
    const char* contentType;  // nullptr: not checked
    const char* body;         // nullptr: not checked
  };
  std::string prefix = base.substr(origin.size());
  // No HTTP status is negative, so this cannot be mistaken for one.
  constexpr long kRefused = -1;
  // The file has bytes 0 to 9, so a range from 10 is unsatisfiable and gives 416. Paths are judged
  // after their dots are resolved: prefix + "../digits.txt" becomes /digits.txt, which lacks the
  // prefix, while "sub/../digits.txt" is served although SetUp makes no sub folder.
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
      {origin + "/digits.txt", "", 404, nullptr, nullptr},
      {origin + prefix.substr(0, prefix.size() - 1), "", 404, nullptr, nullptr},
      {origin + "/0123456789abcdef0123456789abcdef/digits.txt", "", 404, nullptr, nullptr},
      {origin + prefix + "../digits.txt", "", 404, nullptr, nullptr},
      {origin + prefix + "../../outside/secret.txt", "", 404, nullptr, nullptr},
      {origin + prefix + "sub/../digits.txt", "", 200, nullptr, "0123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " [" + c.range + "]");
    HttpAnswer answer = request(c.url, c.range);
    if (c.status == kRefused) {
      EXPECT_TRUE(answer.status == 404 || answer.status == 400) << answer.status;
      // Whichever status refuses the request, the file's content must not be in the body.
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

TEST_F(MediaServerTest, SeekableHeaders) {
  HttpAnswer whole = request(base + "digits.txt");
  EXPECT_EQ(whole.headers["accept-ranges"], "bytes");
  EXPECT_EQ(whole.headers["content-length"], "10");

  HttpAnswer part = request(base + "digits.txt", "bytes=3-5");
  EXPECT_EQ(part.headers["content-range"], "bytes 3-5/10");
  EXPECT_EQ(part.headers["content-length"], "3");

  // An unsatisfiable range is answered with a star in place of the range, and the file's size
  // after the slash.
  HttpAnswer refused = request(base + "digits.txt", "bytes=10-");
  EXPECT_EQ(refused.headers["content-range"], "bytes */10");

  HttpAnswer head = request(base + "digits.txt", "", "", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["content-length"], "10");
  EXPECT_EQ(head.body, "");

  EXPECT_EQ(request(base + "digits.txt", "", "", "POST").status, 405);
}

TEST_F(MediaServerTest, OnlyTheAppOriginMayReadAcrossOrigins) {
  EXPECT_EQ(
      request(base + "digits.txt", "", "cabinet://app").headers["access-control-allow-origin"],
      "cabinet://app");
  // Counts the header because it must be absent; a lookup with [] could not tell that from an
  // empty value.
  EXPECT_EQ(request(base + "digits.txt", "", "https://example.com")
                .headers.count("access-control-allow-origin"),
            0u);
}

TEST_F(MediaServerTest, StreamsFilesLargerThanOneChunk) {
  std::string big;
  // Running numbers make the content differ from place to place, so a lost, repeated or misplaced
  // chunk shows in the comparison.
  for (int i = 0; big.size() < 3 * 1024 * 1024 + 17; ++i) big += std::to_string(i) + ",";
  dir.write(dir.root() / "big.bin", big);
  EXPECT_EQ(request(base + "big.bin").body, big);
  HttpAnswer middle = request(base + "big.bin", "bytes=100000-1300000");
  EXPECT_EQ(middle.status, 206);
  // Both ends of a range are included: 1300000 - 100000 + 1 = 1200001 bytes.
  EXPECT_EQ(middle.body, big.substr(100000, 1200001));
}

}  // namespace
}  // namespace cabinet::bridge
