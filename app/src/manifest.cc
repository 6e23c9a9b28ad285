#include "manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cabinet/base/fd_io.h"
#include "cabinet/base/text.h"
#include "cabinet/base/unique_fd.h"
#include "manifest_keys.h"

namespace cabinet::app {
namespace {

using Json = ManifestJson;

// Reads the parts of `object`, the value of `parent` ("" at the top): each key
// by its declaration, in file order; a key nobody declared is named.
void readObject(const Json& object, const std::string& parent, Manifest& manifest,
                ManifestProblems& problems) {
  for (const auto& [name, value] : object.items()) {
    const std::string path = parent.empty() ? name : parent + "." + name;
    const ManifestKey* key = findManifestKey(path);
    if (!key) {
      problems.unknownKey(path);
      continue;
    }
    KeyRead read(*key, value, manifest, problems);
    if (!key->isObjectOfParts()) {
      key->read(read);
    } else if (!value.is_object()) {
      read.mustBe("an object");
    } else {
      readObject(value, path, manifest, problems);
    }
  }
}

Json writeObject(const Manifest& manifest, std::string_view parent) {
  Json object = Json::object();
  for (const ManifestKey& key : manifestKeys()) {
    if (key.parent() != parent) continue;
    const std::string name(key.name());
    if (key.isObjectOfParts())
      object[name] = writeObject(manifest, key.path);
    else if (key.write)
      key.write(manifest, object, name);
  }
  return object;
}

}  // namespace

void ManifestProblems::refuse(const ManifestKey& key, std::string_view path,
                              std::string_view message) {
  problems_.push_back(
      {std::string(path), !key.storeOnly, key.storeOnly, base::escapeControls(message)});
}

void ManifestProblems::warn(std::string_view path, std::string_view message) {
  problems_.push_back({std::string(path), false, false, base::escapeControls(message)});
}

void ManifestProblems::unknownKey(std::string_view path) {
  warn(path, "unknown key \"" + std::string(path) + "\" (ignored)");
}

void ManifestProblems::unreadable(std::string_view message) {
  problems_.push_back({"", true, false, base::escapeControls(message)});
}

void KeyRead::mustBe(std::string_view path, std::string_view what) {
  problems_.refuse(key_, path, "\"" + std::string(path) + "\" must be " + std::string(what));
}

void KeyRead::warnUnknown(std::string_view path) {
  problems_.unknownKey(path);
}

std::optional<std::string> KeyRead::text(std::size_t most, bool lineBreaks) {
  if (!value.is_string()) {
    mustBe("text");
    return std::nullopt;
  }
  std::string text = value.get<std::string>();
  if (lineBreaks) {
    if (text.empty() || !unreadableTextRule(text, true).empty() || text.size() > most) {
      mustBe("text of 1 to " + std::to_string(most) + " characters");
      return std::nullopt;
    }
  } else if (std::string why = lineRule(text, most); !why.empty()) {
    mustBe(why);
    return std::nullopt;
  }
  return text;
}

std::optional<bool> KeyRead::boolean() {
  if (value.is_boolean()) return value.get<bool>();
  mustBe("true or false");
  return std::nullopt;
}

std::vector<std::string> KeyRead::textList(std::string (*itemRule)(const std::string&)) {
  std::vector<std::string> list;
  if (!value.is_array()) {
    mustBe("a list");
    return list;
  }
  for (const Json& item : value) {
    if (!item.is_string()) {
      mustBe("a list of text");
      continue;
    }
    std::string text = item.get<std::string>();
    if (std::string why = itemRule(text); !why.empty()) {
      mustBe(why + ": \"" + text + "\" is not");
      continue;
    }
    list.push_back(std::move(text));
  }
  return list;
}

std::string unreadableTextRule(std::string_view text, bool lineBreaks) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && !(lineBreaks && c == '\n')) || c == 0x7f)
      return "text without control characters";
  }
  return "";
}

std::string lineRule(const std::string& value, std::size_t most) {
  if (value.empty()) return "text that is not empty";
  if (!unreadableTextRule(value, false).empty())
    return "one line of text (it holds a control character)";
  if (value.size() > most) return "at most " + std::to_string(most) + " characters long";
  return "";
}

bool ManifestReading::refused() const {
  return std::any_of(problems.begin(), problems.end(),
                     [](const ManifestProblem& problem) { return problem.error; });
}

ManifestReading parseManifest(const std::string& text) {
  ManifestReading reading;
  ManifestProblems problems;
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded())
    problems.unreadable("cabinet.json is not valid JSON");
  else if (!json.is_object())
    problems.unreadable("cabinet.json must hold a JSON object");
  else
    readObject(json, "", reading.manifest, problems);
  reading.problems = problems.take();
  return reading;
}

std::string problemLine(const ManifestProblem& problem, const std::filesystem::path& file) {
  if (problem.key.empty()) return problem.message;
  return (problem.error ? file.string() : std::string("cabinet.json")) + ": " + problem.message;
}

namespace {

// The file's bytes, or why they cannot be read.
Result<std::string> readManifestFile(const std::filesystem::path& path) {
  const auto cannotRead = [&](int error) {
    return fail("cannot read " + path.string() + ": " + std::strerror(error));
  };
  // Non-blocking: a named pipe in its place must not hold the shell up before
  // the check below refuses it.
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT) return std::string("{}");
    return cannotRead(errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return cannotRead(errno);
  if (!S_ISREG(info.st_mode)) return fail("cannot read " + path.string() + ": not a file");
  std::string text;
  char buffer[65536];
  for (;;) {
    const base::FdTransfer got = base::readFull(fd.get(), buffer, sizeof buffer);
    if (!got.ok()) return cannotRead(got.error);
    text.append(buffer, got.bytes);
    if (got.bytes < sizeof buffer) break;  // the end of the file
  }
  return text;
}

// The icon's absolute path when it is a file inside `webRoot`.
std::optional<std::filesystem::path> iconInside(const std::filesystem::path& webRoot,
                                                const std::string& icon) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path root = fs::weakly_canonical(fs::absolute(webRoot, error), error);
  if (error) return std::nullopt;
  const fs::path path = fs::weakly_canonical(root / icon, error);
  const auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  if (!error && rootEnd == root.end() && pathAt != path.end() && fs::is_regular_file(path, error))
    return path;
  return std::nullopt;
}

}  // namespace

ManifestReading readManifest(const std::filesystem::path& webRoot) {
  const std::filesystem::path path = webRoot / "cabinet.json";
  Result<std::string> text = readManifestFile(path);
  if (!text.ok()) {
    ManifestReading reading;
    ManifestProblems problems;
    problems.unreadable(text.error().message);
    reading.problems = problems.take();
    return reading;
  }
  ManifestReading reading = parseManifest(*text);
  // The shell's words, naming the file: "/games/x/cabinet.json is not valid JSON"
  constexpr std::string_view kName = "cabinet.json";
  for (ManifestProblem& problem : reading.problems)
    if (problem.key.empty() && problem.message.starts_with(kName))
      problem.message = base::escapeControls(path.string()) + problem.message.substr(kName.size());
  if (const auto& icon = reading.manifest.icon) {
    reading.iconFile = iconInside(webRoot, *icon);
    if (!reading.iconFile)
      reading.problems.push_back({"icon", false, false,
                                  base::escapeControls("the icon \"" + *icon +
                                                       "\" is no file inside the game folder "
                                                       "(ignored)")});
  }
  return reading;
}

ManifestJson manifestAsJson(const Manifest& manifest) {
  return writeObject(manifest, "");
}

std::string manifestToJson(const Manifest& manifest) {
  return manifestAsJson(manifest).dump(2);
}

}  // namespace cabinet::app
