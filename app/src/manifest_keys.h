#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manifest.h"

namespace cabinet::app {

using ManifestJson = nlohmann::ordered_json;

class KeyRead;

// One key of cabinet.json, declared once: the reader, --check-manifest's
// JSON, --manifest-keys, web/cabinet.schema.json and the documentation's key
// table all come from here.
struct ManifestKey {
  std::string_view path = {};          // "window.width": a part of an object after its dot
  std::string_view type = {};          // in words: text, true/false, whole number, list, object
  std::string_view rule = {};          // what a value must be, in words (placeholders below)
  std::string_view help = {};          // what the key does
  std::string_view defaultValue = {};  // when the key is absent, in words ("" for none)
  // Only packing needs it: a fault is a warning and the shell runs without it.
  bool storeOnly = false;
  // The rule's facts, typed here only: `rule` names them as {shortest},
  // {longest}, {longestToShip}, {least} and {largest} (and the shell's
  // tables as {categories} and {ratingValues}); the reader's messages,
  // the schema and the packer take them from here (0: no such limit). Text
  // lengths are of the value, of each item of a list, or of a caption.
  std::size_t shortest = 0;
  std::size_t longest = 0;
  std::size_t longestToShip = 0;  // a shorter bound packing keeps (file names)
  long long least = 0;            // a whole number's range
  long long largest = 0;
  // The whole value matches it (ECMAScript, the schema's dialect); the reader
  // tests it too.
  std::string_view pattern = {};
  // Packing refuses a manifest without it.
  bool neededToShip = false;
  std::string_view feeds = {};  // the outputs it goes into, comma separated
  // The value's JSON Schema, without its description (the help is put in).
  ManifestJson (*schema)(const ManifestKey&) = nullptr;
  // Takes a value into the manifest, or records why not. Absent on the parts
  // of an object its own reader reads, and on an object whose parts each have
  // a reader.
  void (*read)(KeyRead&) = nullptr;
  // Puts the key's value into `object` under `name`, if the manifest holds it.
  void (*write)(const Manifest&, ManifestJson& object, const std::string& name) = nullptr;

  std::string_view name() const;    // the part after the last dot
  std::string_view parent() const;  // "" at the top
  bool isObjectOfParts() const { return read == nullptr && type == "object"; }
  // `rule` with its placeholders filled in.
  std::string ruleText() const;
  // True when `text` matches `pattern` as a whole.
  bool matches(const std::string& text) const;
};

std::span<const ManifestKey> manifestKeys();
const ManifestKey* findManifestKey(std::string_view path);

// What reading one manifest found wrong, in file order.
class ManifestProblems {
 public:
  // `surrogateMark`: the character that stands for a lone surrogate escape
  // in this manifest's text (0: none).
  explicit ManifestProblems(char32_t surrogateMark) : surrogateMark_(surrogateMark) {}

  // A value `key` refuses; the level follows the key's declaration.
  void refuse(const ManifestKey& key, std::string_view path, std::string_view message);
  void warn(std::string_view path, std::string_view message);
  void unknownKey(std::string_view path);
  void unreadable(std::string_view message);  // the file itself
  bool refusedAny(std::size_t since) const { return problems_.size() > since; }
  std::size_t size() const { return problems_.size(); }
  std::vector<ManifestProblem> take() { return std::move(problems_); }
  char32_t surrogateMark() const { return surrogateMark_; }

 private:
  std::vector<ManifestProblem> problems_;
  char32_t surrogateMark_;
};

// One key's value being read: the declarations' readers see only this.
class KeyRead {
 public:
  KeyRead(const ManifestKey& key, const ManifestJson& value, Manifest& manifest,
          ManifestProblems& problems)
      : value(value), manifest(manifest), key_(key), problems_(problems), start_(problems.size()) {}

  const ManifestJson& value;
  Manifest& manifest;

  // Records "\"KEY\" must be WHAT, not GIVEN" with what the value is, or
  // about a part of it ("releases.date") and what that part is.
  void mustBe(std::string_view what) { mustBe(key_.path, what, value); }
  void mustBe(std::string_view path, std::string_view what, const ManifestJson& given);
  // Records "\"PATH\" must be WHAT", where WHAT says what was given.
  void breaks(std::string_view path, std::string_view what);
  // Records "\"PATH\" is missing: WHY" for a part an object needs.
  void missing(std::string_view path, std::string_view why);
  void refuse(std::string_view message) { problems_.refuse(key_, key_.path, message); }
  void warnUnknown(std::string_view path);
  bool refusedAny() const { return problems_.refusedAny(start_); }
  std::size_t faults() const { return problems_.size(); }

  // The value as text that obeys `rule` ("" is none) and the key's length
  // limits, or nothing, recorded.
  std::optional<std::string> text(bool lineBreaks = false);
  std::optional<bool> boolean();
  // Each text item that `itemRule` passes ("" when it does, else what items
  // must be); the others are recorded.
  std::vector<std::string> textList(std::string (*itemRule)(const KeyRead&, const std::string&));

  // Why `text` may not stand in a manifest ("" when it may): a control
  // character (line breaks allowed when `lineBreaks`), a noncharacter or a
  // lone surrogate.
  std::string textRule(std::string_view text, bool lineBreaks) const;
  // One line of text, 1 to `most` bytes: "" when `value` is, else the rule it
  // breaks, for a message about its key.
  std::string lineRule(const std::string& value, std::size_t most) const;

  std::string_view path() const { return key_.path; }
  const ManifestKey& key() const { return key_; }

 private:
  const ManifestKey& key_;
  ManifestProblems& problems_;
  std::size_t start_;
};

// What a manifest holds, for a message: text "1280", 5, null, a list.
std::string givenValue(const ManifestJson& value);

// The characters no text key holds, as the inside of a JSON Schema pattern's
// bracket ("\\u0000-\\u001f..."), line breaks allowed when `lineBreaks`.
std::string refusedCharacterClass(bool lineBreaks);

// The manifest's keys as the printed manifest holds them (manifestToJson).
ManifestJson manifestAsJson(const Manifest& manifest);

// The whole JSON Schema of cabinet.json, from the declarations.
ManifestJson manifestSchema();
// The declarations as a JSON array, for the packer and the docs' key table.
ManifestJson manifestKeysJson();

}  // namespace cabinet::app
