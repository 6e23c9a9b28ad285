/*
 * Checks the path rules in three layers. Request text is decoded into segments, two paths are
 * compared for containment, and a request is resolved against a real tree with links and hidden
 * names. The first two layers are tested with names alone, so only the resolver tests need the
 * fixture. Its resolve helper reduces each answer to one optional string for the table.
 */
#include "cabinet/origin/content_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "temp_root.h"

namespace cabinet::origin {
namespace {

using Segments = std::optional<std::vector<std::string>>;

struct DecodeCase {
  const char* path;
  Segments expected;
};

TEST(DecodeRequestPath, Table) {
  // An empty list is a valid answer, the root itself, and must not be confused with nullopt, which
  // refuses the path.
  const std::vector<std::string> none;
  // Dot segments are judged after decoding: /%2e/a gives just "a", and /.%2e/secret is refused
  // like "..". Any ".." segment is refused, even in /a/../b, which would stay inside, but "a..b"
  // is an ordinary name. An encoded slash is refused because it would put a separator inside a
  // segment. Empty segments vanish, so the list cannot tell /levels from /levels/.
  const DecodeCase cases[] = {
      {"/", none},
      {"", none},
      {"/index.html", std::vector<std::string>{"index.html"}},
      {"/a/b/c.js", std::vector<std::string>{"a", "b", "c.js"}},
      {"//a///b/", std::vector<std::string>{"a", "b"}},
      {"/./a/./b", std::vector<std::string>{"a", "b"}},
      {"/a%20b.txt", std::vector<std::string>{"a b.txt"}},
      {"/%41%62", std::vector<std::string>{"Ab"}},
      {"/caf%C3%A9", std::vector<std::string>{"caf\xC3\xA9"}},
      {"/a..b/..c", std::vector<std::string>{"a..b", "..c"}},
      {"/%2e/a", std::vector<std::string>{"a"}},
      {"/..", std::nullopt},
      {"/a/../b", std::nullopt},
      {"/%2e%2e/secret", std::nullopt},
      {"/%2E%2E/secret", std::nullopt},
      {"/.%2e/secret", std::nullopt},
      {"/a%2f..%2fb", std::nullopt},
      {"/a%2Fb", std::nullopt},
      {"/a%5cb", std::nullopt},
      {"/a\\b", std::nullopt},
      {"/a%00.txt", std::nullopt},
      {"/a%", std::nullopt},
      {"/a%2", std::nullopt},
      {"/a%zz", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeRequestPath(c.path), c.expected) << c.path;
  }
}

TEST(IsInsideRoot, Table) {
  struct Case {
    const char* root;
    const char* path;
    bool inside;
  };
  // Containment goes by whole segments: /srv/rootkit/a begins with the text /srv/root but is not
  // inside it. The root is not inside itself, and a trailing slash on it changes nothing.
  const Case cases[] = {
      {"/srv/root", "/srv/root/a", true},   {"/srv/root", "/srv/root/a/b", true},
      {"/srv/root", "/srv/root", false},    {"/srv/root", "/srv/rootkit/a", false},
      {"/srv/root", "/srv/other/a", false}, {"/srv/root", "/srv", false},
      {"/srv/root/", "/srv/root/a", true},  {"/", "/etc/passwd", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isInsideRoot(c.root, c.path), c.inside) << c.root << " " << c.path;
  }
}

class ResolveContentPath : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.writeGameWithLinks();
    dir.write(dir.root() / "caf\xC3\xA9 100%" / "index.html", "odd");
  }

  // The file, relative to the root; "-> /slashed/" for a folder; nullopt for nothing.
  std::optional<std::string> resolve(const char* path) {
    auto target = resolveContentPath(dir.root(), path);
    if (!target) return std::nullopt;
    if (target->kind == ContentTarget::Kind::Folder) return "-> " + target->slashed;
    // The path has had its links followed, so /alias.js comes out as js/game.js.
    // lexically_relative compares text only and needs dir.root() to be in canonical form already.
    return target->file.lexically_relative(dir.root()).string();
  }

  TempRoot dir;
};

TEST_F(ResolveContentPath, Table) {
  struct Case {
    const char* path;
    const char* expected;  // relative to the root; nullptr for not found
  };
  // A folder without its final slash redirects, since relative links in its page would otherwise
  // be read against the parent. /js redirects although /js/ has no index and gives nothing. The
  // redirect for //levels starts with a single slash, because a browser reads a target starting
  // with two as a host name. Odd names are encoded again: the space returns as %20 and the percent
  // sign as %25.
  const Case cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/js/game.js", "js/game.js"},
      {"/levels", "-> /levels/"},
      {"/levels/", "levels/index.html"},
      {"/levels/.", "-> /levels/"},
      {"/lev%65ls", "-> /levels/"},
      {"/caf%C3%A9%20100%25", "-> /caf%C3%A9%20100%25/"},
      {"/caf%C3%A9%20100%25/", "caf\xC3\xA9 100%/index.html"},
      {"//levels", "-> /levels/"},
      {"/js/game.js/", nullptr},
      {"/scripts", "-> /scripts/"},
      {"/escape", nullptr},
      {"/.env", nullptr},
      {"/%2eenv", nullptr},
      {"/.git/config", nullptr},
      {"/.git", nullptr},
      {"/env.txt", nullptr},
      {"/repo/config", nullptr},
      {"/repo", nullptr},
      {"/empty-dir/.keep", nullptr},
      {"/a%20b.txt", "a b.txt"},
      {"/scripts/game.js", "js/game.js"},
      {"/alias.js", "js/game.js"},
      {"/missing.txt", nullptr},
      {"/empty-dir/", nullptr},
      {"/js", "-> /js/"},
      {"/js/", nullptr},
      {"/leak.txt", nullptr},
      {"/escape/secret.txt", nullptr},
      {"/dangling.txt", nullptr},
      {"/../outside/secret.txt", nullptr},
      {"/%2e%2e/outside/secret.txt", nullptr},
      {"/js/%2e%2e/index.html", nullptr},
      {"/%2e%2e%2foutside%2fsecret.txt", nullptr},
      {"/..%5coutside%5csecret.txt", nullptr},
      {"/index.html%00.png", nullptr},
  };
  for (const auto& c : cases) {
    auto resolved = resolve(c.path);
    if (c.expected) {
      ASSERT_TRUE(resolved) << c.path;
      EXPECT_EQ(*resolved, c.expected) << c.path;
    } else {
      // The message is built only when the check fails, and then resolved holds a value, so
      // reading it is valid.
      EXPECT_FALSE(resolved) << c.path << " -> " << *resolved;
    }
  }
}

TEST_F(ResolveContentPath, RootReachedThroughALinkStillContains) {
  std::filesystem::path linkedRoot = dir.root().parent_path() / "linked-root";
  std::filesystem::create_directory_symlink(dir.root(), linkedRoot);
  // The link is resolved before the call, so the root and the canonical paths of its files share
  // the same beginning.
  auto canonical = std::filesystem::canonical(linkedRoot);
  EXPECT_TRUE(resolveContentPath(canonical, "/js/game.js"));
  EXPECT_FALSE(resolveContentPath(canonical, "/leak.txt"));
}

}  // namespace
}  // namespace cabinet::origin
