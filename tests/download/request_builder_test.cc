/*
 * Pins down how a request is checked and rendered before it is sent. The builder tests go through
 * setUrl, the optional parameters or method, openConnection and build, then read the finished
 * request; the HttpRequest tests construct one directly and look at its header lines and body.
 * Setters return a value that is true only on failure and carries a description, so ASSERT_FALSE
 * around a setter means it succeeded.
 */
#include "cabinet/files/http/request_builder.h"

#include <gtest/gtest.h>

namespace cabinet::files::http {
namespace {

TEST(RequestBuilder, RefusesAddressesItCannotFetch) {
  const char* refused[] = {"not a url", "http://h/a b", "ftp://127.0.0.1/x", "file:///etc/passwd",
                           "",          "://x"};
  for (const char* url : refused) {
    HttpRequestBuilder builder;
    auto failure = builder.setUrl(url);
    ASSERT_TRUE(failure) << url;
    EXPECT_FALSE(failure->description.empty()) << url;
  }
  // The loop only asks for some description; this fixes the exact text for a well-formed address
  // with a scheme that is not supported.
  EXPECT_EQ(HttpRequestBuilder().setUrl("ftp://h/x")->description, "Unsupported URL scheme");
}

TEST(RequestBuilder, AppendsEncodedParametersToTheQuery) {
  struct Case {
    const char* url;
    Json params;
    const char* expected;
  };
  // A bare "?" gets no extra "&", and a fragment stays behind the query. Escapes already in the
  // address are left alone, so %41 does not become A, while new names and values are encoded.
  // Parameters come out in key order: n, t, o is written as n, o, t.
  const Case cases[] = {
      {"http://h/p", Json::object(), "http://h/p"},
      {"http://h/p?x=1", Json{{"q", "a b&c=d"}}, "http://h/p?x=1&q=a%20b%26c%3Dd"},
      {"http://h/p", Json{{"n", 2}, {"t", true}, {"o", {{"k", 1}}}},
       "http://h/p?n=2&o=%7B%22k%22%3A1%7D&t=true"},
      {"http://h/p", Json{{"k y", "v"}}, "http://h/p?k%20y=v"},
      {"http://h/p?", Json{{"a", "1"}}, "http://h/p?a=1"},
      {"http://h/p#top", Json{{"a", "1"}}, "http://h/p?a=1#top"},
      {"http://h/caf%C3%A9?x=%41", Json{{"a", "\xC3\xA9"}}, "http://h/caf%C3%A9?x=%41&a=%C3%A9"},
  };
  for (const Case& c : cases) {
    HttpRequestBuilder builder;
    ASSERT_FALSE(builder.setUrl(c.url));
    builder.setUrlParams(c.params, true);
    builder.openConnection();
    EXPECT_EQ(builder.build().url(), c.expected) << c.params.dump();
  }
}

// Scheme and host keep their case and %20 is not encoded again to %2520.
TEST(RequestBuilder, KeepsThePreparedAddressWhenThereAreNoParameters) {
  HttpRequestBuilder builder;
  ASSERT_FALSE(builder.setUrl("HTTP://Example.COM/a%20b"));
  builder.openConnection();
  EXPECT_EQ(builder.build().url(), "HTTP://Example.COM/a%20b");
}

TEST(RequestBuilder, TakesOnlyTokensAsTheMethod) {
  using namespace std::string_literals;
  const std::string accepted[] = {"GET", "PUT", "M-SEARCH", "x!#$%&'*+.^_`|~9"};
  // The s suffix keeps the embedded zero byte. As a plain literal "G\0ET" would end after "G",
  // which is a valid token, and the case would fail.
  const std::string refused[] = {"",       "GET /x HTTP/1.1\r\nX: 1\r\n\r\nPOST",
                                 "GET\n",  "GET\r",
                                 "G\0ET"s, "GET ",
                                 "GET\t",  "G:ET",
                                 "(GET)",  "G\xC3\x89T",
                                 "\x7F",   "G/T"};
  for (const std::string& method : accepted) {
    HttpRequestBuilder builder;
    ASSERT_FALSE(builder.setUrl("http://h/"));
    EXPECT_FALSE(builder.setMethod(method)) << method;
    EXPECT_EQ(builder.build().method(), method);
  }
  for (const std::string& method : refused) {
    HttpRequestBuilder builder;
    ASSERT_FALSE(builder.setUrl("http://h/"));
    auto failure = builder.setMethod(method);
    // PrintToString escapes control bytes, so the message shows which method was meant.
    ASSERT_TRUE(failure) << ::testing::PrintToString(method);
    EXPECT_EQ(failure->description, "Invalid HTTP method");
    // A refused method leaves the default in place instead of a partly stored value.
    EXPECT_EQ(builder.build().method(), "GET");
  }
}

// Setting headers is all or nothing: with a good X-A and a bad X-B, not even the X-A line is kept.
// Names are held to token characters, while values are refused for CR, LF or a zero byte.
TEST(HttpRequest, RefusesFieldsThatWouldEndTheirLine) {
  using namespace std::string_literals;
  struct Case {
    Json headers;
    const char* description;
  };
  const Case cases[] = {
      {Json{{"X-A", "1\r\nX-Evil: 1"}}, "Invalid HTTP header value"},
      {Json{{"X-A", "1\n"}}, "Invalid HTTP header value"},
      {Json{{"X-A", "\r"}}, "Invalid HTTP header value"},
      {Json{{"X-A", "a\0b"s}}, "Invalid HTTP header value"},
      {Json{{"X-A", "ok"}, {"X-B", "\n"}}, "Invalid HTTP header value"},
      {Json{{"X-Evil: 1\r\nX-A", "1"}}, "Invalid HTTP header name"},
      {Json{{"X A", "1"}}, "Invalid HTTP header name"},
      {Json{{"X-A:", "1"}}, "Invalid HTTP header name"},
      {Json{{"", "1"}}, "Invalid HTTP header name"},
      {Json{{"X\0A"s, "1"}}, "Invalid HTTP header name"},
      {Json{{"X-\xC3\xA9", "1"}}, "Invalid HTTP header name"},
  };
  for (const Case& c : cases) {
    HttpRequest request("http://h/", "GET");
    auto failure = request.setHeaders(c.headers);
    ASSERT_TRUE(failure) << c.headers.dump();
    EXPECT_EQ(failure->description, c.description) << c.headers.dump();
    EXPECT_TRUE(request.headerLines().empty()) << c.headers.dump();
  }
  // Line breaks inside a value that is not text are JSON escapes: kept.
  HttpRequest request("http://h/", "GET");
  EXPECT_FALSE(request.setHeaders(Json{{"X-Json", {{"t", "a\r\nb"}}}, {"X-Tab", "a\tb"}}));
  EXPECT_EQ(request.headerLines(),
            (std::vector<std::string>{"X-Json: {\"t\":\"a\\r\\nb\"}", "X-Tab: a\tb"}));
}

TEST(HttpRequest, RendersHeaderValuesAndBodies) {
  HttpRequest request("http://h/", "POST");
  // An empty string is rendered as the name and a semicolon, with no colon, whereas null becomes
  // the text "null". The expected lines are in key order, not in the order written here.
  EXPECT_FALSE(request.setHeaders(Json{{"X-Text", "a"},
                                       {"X-Number", 5},
                                       {"X-Object", {{"k", true}}},
                                       {"X-Empty", ""},
                                       {"X-Null", nullptr}}));
  EXPECT_EQ(request.headerLines(),
            (std::vector<std::string>{"X-Empty;", "X-Null: null", "X-Number: 5",
                                      "X-Object: {\"k\":true}", "X-Text: a"}));

  struct Case {
    Json data;
    const char* body;
  };
  // Text is sent as it is, without quotes; everything else becomes compact JSON.
  const Case bodies[] = {{"plain text", "plain text"},
                         {Json{{"k", 1}}, "{\"k\":1}"},
                         {Json::array({1, 2}), "[1,2]"},
                         {nullptr, "null"},
                         {7, "7"}};
  // One request serves all the cases, so this also shows that each setBody replaces the body
  // before it.
  for (const Case& c : bodies) {
    EXPECT_FALSE(request.setBody(c.data));
    EXPECT_EQ(request.body(), c.body);
  }
}

TEST(HttpRequest, ReportsABodyThatCannotBeRendered) {
  HttpRequest request("http://h/", "POST");
  // The bytes FF FE are not valid UTF-8. They sit inside an array because a bare string would be
  // taken as plain text, and only JSON rendering has to reject them. The error must come back as a
  // failure in the "json" domain, not escape as an exception.
  auto failure = request.setBody(Json(Json::array({std::string("\xFF\xFE")})));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->domain, "json");
  EXPECT_FALSE(failure->description.empty());
}

}  // namespace
}  // namespace cabinet::files::http
