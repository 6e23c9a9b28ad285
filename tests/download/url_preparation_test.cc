/*
 * Runs prepareUrl over a table of inputs and expected results: in these rows a percent sign
 * anywhere leaves the string as it is, so "a b%20c" keeps its space while "a b" becomes "a%20b".
 */
#include "cabinet/files/http/url_preparation.h"

#include <gtest/gtest.h>

namespace cabinet::files::http {
namespace {

struct Case {
  const char* input;
  const char* prepared;
};

TEST(UrlPreparation, EncodesOnlyStringsWithoutEscapes) {
  const Case cases[] = {
      {"http://h/a b", "http://h/a%20b"},
      {"http://h/a%20b", "http://h/a%20b"},
      {"http://h/a b%20c", "http://h/a b%20c"},
      {"http://h/100%", "http://h/100%"},
      {"http://h/100%zz x", "http://h/100%zz x"},
      {"http://h/%FF x", "http://h/%FF x"},
      {"http://h/p?a=1&b=c/d:e@f", "http://h/p?a=1&b=c/d:e@f"},
      {"http://h/p#frag", "http://h/p%23frag"},
      {"http://h/caf\xC3\xA9", "http://h/caf%C3%A9"},
      {"http://h/!$&'()*+,;=-._~", "http://h/!$&'()*+,;=-._~"},
      {"http://h/[x]{y}|\"<>^`\\", "http://h/%5Bx%5D%7By%7D%7C%22%3C%3E%5E%60%5C"},
      {"", ""},
  };
  // The input is added to the failure message to show which row failed.
  for (const Case& c : cases) EXPECT_EQ(prepareUrl(c.input), c.prepared) << c.input;
}

}  // namespace
}  // namespace cabinet::files::http
