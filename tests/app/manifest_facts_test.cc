// Each number and pattern of a manifest key's rule is typed once, in the key's
// declaration: the reader, the schema, the docs and the packer take it from
// there. This reads the declarations and the sources that touch the manifest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cabinet/base/text.h"
#include "manifest_keys.h"

namespace cabinet::app {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = CABINET_SOURCE_DIR;
constexpr std::string_view kDeclarations = "app/src/manifest_keys.cc";

// Numbers that mean something else where they stand.
struct OtherMeaning {
  std::string_view file;
  long long number;
};
constexpr OtherMeaning kOtherMeanings[] = {
    {"pack/cabinet_pack/flatpak.py", 50},  // the GNOME runtime's version
    {"app/src/manifest.cc", 40},           // how much of a given text a message shows
};

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Source {
  std::string name;  // relative to the tree
  std::string text;
};

// The files of app/ and pack/ that read, check or write a manifest. (web/cabinet.schema.json is the
// declarations' output, which Manifest.SchemaIsTheDeclarations holds it to.)
std::vector<Source> manifestSources() {
  std::vector<Source> sources;
  for (const char* top : {"app", "pack"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kSource / top)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() ||
          (extension != ".cc" && extension != ".h" && extension != ".py" && extension != ".in"))
        continue;
      std::string text = fileText(entry.path());
      // C++ that includes a manifest header; the packer's Python that speaks
      // of it. A file that only takes a value the reader gave (a window's
      // size) is no reader of the manifest.
      const bool cxx = extension == ".cc" || extension == ".h";
      if (cxx ? text.find("#include \"manifest") == std::string::npos
              : base::asciiLower(text).find("manifest") == std::string::npos)
        continue;
      sources.push_back({fs::relative(entry.path(), kSource).string(), std::move(text)});
    }
  }
  return sources;
}

// Where `number` stands as a number of its own (not part of 1000, x100 or 1.100).
std::size_t countNumber(const std::string& text, long long number) {
  const std::regex token("(^|[^A-Za-z0-9_.])" + std::to_string(number) + "(?![A-Za-z0-9_.])");
  return std::distance(std::sregex_iterator(text.begin(), text.end(), token),
                       std::sregex_iterator());
}

std::size_t countText(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++found;
  return found;
}

// A key's limits; digits alone stand for too much else to be searched for.
std::vector<long long> numbersOf(const ManifestKey& key) {
  std::vector<long long> numbers;
  for (long long number :
       {static_cast<long long>(key.shortest), static_cast<long long>(key.longest),
        static_cast<long long>(key.longestToShip), key.least, key.largest})
    if (number >= 10) numbers.push_back(number);
  return numbers;
}

// The declaration of each key: from its ".path" to the next one's.
struct Block {
  std::string path;
  std::string text;
};

std::vector<Block> declarationBlocks(const std::string& text, std::string& outside) {
  std::vector<Block> blocks;
  const std::regex start("\\{\\.path = \"([^\"]+)\"");
  std::vector<std::pair<std::size_t, std::string>> starts;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), start);
       it != std::sregex_iterator(); ++it)
    starts.emplace_back(it->position(), (*it)[1].str());
  if (starts.empty()) return blocks;
  const std::size_t end = text.find("\n};", starts.back().first);
  outside = text.substr(0, starts.front().first) + text.substr(end);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t to = i + 1 < starts.size() ? starts[i + 1].first : end;
    blocks.push_back({starts[i].second, text.substr(starts[i].first, to - starts[i].first)});
  }
  return blocks;
}

bool otherMeaning(const std::string& file, long long number) {
  for (const OtherMeaning& other : kOtherMeanings)
    if (other.file == file && other.number == number) return true;
  return false;
}

TEST(ManifestFacts, EachLimitIsTypedInItsDeclarationOnly) {
  const std::vector<Source> sources = manifestSources();
  ASSERT_FALSE(sources.empty());
  std::string declarations, outside;
  for (const Source& source : sources)
    if (source.name == kDeclarations) declarations = source.text;
  const std::vector<Block> blocks = declarationBlocks(declarations, outside);
  ASSERT_EQ(blocks.size(), manifestKeys().size());
  for (const ManifestKey& key : manifestKeys()) {
    for (long long number : numbersOf(key)) {
      for (const Source& source : sources) {
        if (source.name == kDeclarations || otherMeaning(source.name, number)) continue;
        EXPECT_EQ(countNumber(source.text, number), 0u)
            << source.name << " holds " << number << ", a limit of \"" << key.path
            << "\": take it from the declaration";
      }
      for (const Block& block : blocks) {
        if (block.path == key.path) {
          EXPECT_LE(countNumber(block.text, number), 1u)
              << "the declaration of \"" << key.path << "\" types " << number << " twice";
        }
      }
      // Outside the declarations only as a constant that several share (the
      // window's sides), once.
      const std::regex constant("constexpr [^=;]* k[A-Za-z]+ = " + std::to_string(number) + ";");
      const std::size_t constants = std::distance(
          std::sregex_iterator(outside.begin(), outside.end(), constant), std::sregex_iterator());
      EXPECT_LE(constants, 1u);
      EXPECT_EQ(countNumber(outside, number), constants)
          << kDeclarations << " types " << number << " of \"" << key.path
          << "\" outside the declarations";
    }
  }
}

TEST(ManifestFacts, EachPatternIsTypedInItsDeclarationOnly) {
  const std::vector<Source> sources = manifestSources();
  for (const ManifestKey& key : manifestKeys()) {
    if (key.pattern.empty()) continue;
    std::string core(key.pattern);
    if (core.starts_with("^")) core.erase(0, 1);
    if (core.ends_with("$")) core.pop_back();
    // As typed in C++ (backslashes doubled) and as typed in Python's raw strings.
    std::string typed;
    for (char c : core) typed += c == '\\' ? std::string("\\\\") : std::string(1, c);
    std::size_t found = 0;
    for (const Source& source : sources) {
      const std::size_t here =
          countText(source.text, typed) + (typed == core ? 0 : countText(source.text, core));
      if (here) {
        EXPECT_EQ(source.name, kDeclarations) << "the pattern of \"" << key.path << "\"";
      }
      found += here;
    }
    EXPECT_EQ(found, 1u) << "the pattern of \"" << key.path << "\" is typed " << found << " times";
  }
}

// Which keys packing needs is the declarations' word too, and the schema's
// description says it.
TEST(ManifestFacts, TheKeysNeededToShipAreDeclared) {
  std::vector<std::string> needed;
  for (const ManifestKey& key : manifestKeys())
    if (key.neededToShip) needed.emplace_back(key.path);
  EXPECT_EQ(needed, (std::vector<std::string>{"appId", "title", "version", "icon", "developer",
                                              "license", "summary", "description"}));
  const std::string description = manifestSchema()["description"].get<std::string>();
  EXPECT_NE(description.find("appId, title, version, icon, developer, license, summary and "
                             "description are needed to pack it"),
            std::string::npos)
      << description;
}

}  // namespace
}  // namespace cabinet::app
