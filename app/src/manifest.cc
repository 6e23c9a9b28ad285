#include "manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

Result<ManifestReading> parseManifest(const std::string& text) {
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return fail("cabinet.json is not valid JSON");
  if (!json.is_object()) return fail("cabinet.json must hold a JSON object");
  ManifestReading reading;
  ManifestProblems problems;
  readObject(json, "", reading.manifest, problems);
  for (ManifestProblem& problem : problems.take()) {
    if (problem.error) return fail("cabinet.json: " + problem.message);
    reading.warnings.push_back("cabinet.json: " + problem.message);
  }
  return reading;
}

Result<ManifestReading> readManifest(const std::filesystem::path& webRoot) {
  const std::filesystem::path path = webRoot / "cabinet.json";
  const auto cannotRead = [&](int error) {
    return fail("cannot read " + path.string() + ": " + std::strerror(error));
  };
  // Non-blocking: a named pipe in its place must not hold the shell up before
  // the check below refuses it.
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT) return ManifestReading{};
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
  Result<ManifestReading> result = parseManifest(text);
  // The shell's words, naming the file: "/games/x/cabinet.json: ..."
  constexpr std::string_view kName = "cabinet.json";
  if (result.ok() || !result.error().message.starts_with(kName)) return result;
  return fail(path.string() + result.error().message.substr(kName.size()));
}

std::string manifestToJson(const Manifest& manifest) {
  return writeObject(manifest, "").dump(2);
}

}  // namespace cabinet::app
