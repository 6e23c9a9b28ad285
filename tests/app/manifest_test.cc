/*
 * Checks how a game's cabinet.json is read, judged and printed. Text or a folder goes through the
 * parser, which gives a manifest together with a list of problems; an error among them refuses the
 * manifest, a warning leaves the rest usable. The same rules are then followed to their other
 * users: the shell's start-up configuration, the --check-manifest command with its JSON and its
 * exit status, the JSON handed to the packer, and the schema in the tree. A table of cases shared
 * with other tests drives several of these, so a change to a rule has to agree with that table and
 * the schema as well.
 */
#include "manifest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cabinet/base/text.h"
#include "manifest_check.h"
#include "manifest_keys.h"
#include "shell_configuration.h"

namespace cabinet::app {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// The refusals' lines as the shell prints them, or "" when there is none.
std::string errorOf(const ManifestReading& reading) {
  std::string lines;
  // Warnings are left out, so an empty result means the manifest was not refused, not that it had
  // no problems. Tests that allow no warning either check `problems` itself.
  for (const ManifestProblem& problem : reading.problems)
    if (problem.error) lines += problemLine(problem, "cabinet.json") + "\n";
  return lines;
}

std::vector<std::string> messagesOf(const ManifestReading& reading) {
  std::vector<std::string> messages;
  for (const ManifestProblem& problem : reading.problems) messages.push_back(problem.message);
  return messages;
}

TEST(Manifest, ReadsEveryKey) {
  auto result = parseManifest(R"({
    "appId": "org.example.Game", "title": "Game", "version": "1.2.0", "icon": "art/icon.png",
    "urlSchemes": ["game", "game-beta+x.y"],
    "window": {"fullscreen": false, "width": 1280, "height": 720, "resizable": false},
    "pauseAudioInBackground": false})");
  ASSERT_FALSE(result.refused()) << errorOf(result);
  const Manifest& manifest = result.manifest;
  EXPECT_EQ(manifest.appId, "org.example.Game");
  EXPECT_EQ(manifest.title, "Game");
  EXPECT_EQ(manifest.version, "1.2.0");
  EXPECT_EQ(manifest.icon, "art/icon.png");
  EXPECT_EQ(manifest.urlSchemes, (std::vector<std::string>{"game", "game-beta+x.y"}));
  // The window's fields are optionals, and comparing with false also asks that a value is there:
  // an absent one would not be equal. That is how a key set to false is told from a key left out.
  EXPECT_EQ(manifest.window.fullscreen, false);
  EXPECT_EQ(manifest.window.width, 1280);
  EXPECT_EQ(manifest.window.height, 720);
  EXPECT_EQ(manifest.window.resizable, false);
  EXPECT_TRUE(result.problems.empty());
}

TEST(Manifest, FieldsAreOptional) {
  auto result = parseManifest("{}");
  ASSERT_TRUE(result.problems.empty());
  EXPECT_FALSE(result.manifest.appId);
  EXPECT_FALSE(result.manifest.title);
  EXPECT_FALSE(result.manifest.version);
  EXPECT_FALSE(result.manifest.icon);
  EXPECT_TRUE(result.manifest.urlSchemes.empty());
  // Here the optional itself is tested, which is false when it is empty. A manifest that fell back
  // to a default would fail, even with a default of false.
  EXPECT_FALSE(result.manifest.window.fullscreen);
  EXPECT_FALSE(result.manifest.window.width);
}

TEST(Manifest, UnknownKeysAreNamedInWarnings) {
  auto result = parseManifest(
      R"({"appId": "org.example.Game", "titel": "Typo", "window": {"widht": 5, "width": 9}})");
  ASSERT_FALSE(result.refused()) << errorOf(result);
  // An unknown key does not stop the reading: the valid width beside the mistyped one is still
  // taken. The warning gives the nested key with its path, "window.widht", and the suggestion
  // carries the path too.
  EXPECT_EQ(result.manifest.window.width, 9);
  EXPECT_EQ(
      messagesOf(result),
      (std::vector<std::string>{"unknown key \"titel\" (did you mean \"title\"?)",
                                "unknown key \"window.widht\" (did you mean \"window.width\"?)"}));
  // The line starts with the file's name alone; the folders of the given path are dropped.
  EXPECT_EQ(problemLine(result.problems[0], "/games/x/cabinet.json"),
            "cabinet.json: unknown key \"titel\" (did you mean \"title\"?)");
}

TEST(Manifest, Errors) {
  // The second text is a part of the message, not the whole. Columns count from 1 and point at the
  // first character that does not fit: in {"title": 'x'} the single quote is the eleventh. For a
  // lone brace the column is 2, one past the end, where more was expected. The raw strings leave
  // \n to the JSON parser, which turns it into a real newline inside the scheme.
  const std::pair<const char*, const char*> cases[] = {
      {"", "not valid JSON (it is empty)"},
      {"{", "not valid JSON (at line 1, column 2)"},
      {"{\n  \"title\": \"x\",\n}", "not valid JSON (at line 3, column 1)"},
      {"{\"title\": 'x'}", "not valid JSON (at line 1, column 11)"},
      {"[]", "must hold a JSON object, not an empty list"},
      {"\"text\"", "must hold a JSON object, not text \"text\""},
      {R"({"appId": 5})", "\"appId\" must be text"},
      {R"({"title": null})", "\"title\" must be text"},
      {R"({"icon": ["icon.png"]})", "\"icon\" must be text"},
      {R"({"urlSchemes": "game"})", "\"urlSchemes\" must be"},
      {R"({"urlSchemes": [5]})", "\"urlSchemes\" must be"},
      {R"({"urlSchemes": ["9lives"]})", "\"urlSchemes\" must be"},
      {R"({"urlSchemes": ["game;\nExec=x"]})", "\"urlSchemes\" must be"},
      {R"({"urlSchemes": [""]})", "\"urlSchemes\" must be"},
      {R"({"window": true})", "\"window\" must be an object"},
      {R"({"window": {"fullscreen": "yes"}})", "\"window.fullscreen\" must be true or false"},
      {R"({"window": {"resizable": 1}})", "\"window.resizable\" must be true or false"},
      {R"({"window": {"width": 0}})", "\"window.width\" must be a whole number"},
      {R"({"window": {"height": 720.5}})", "\"window.height\" must be a whole number"},
      {R"({"window": {"height": 99999}})", "\"window.height\" must be a whole number"},
      {R"({"window": {"width": "1280"}})", "\"window.width\" must be a whole number"},
  };
  for (const auto& [text, error] : cases) {
    auto result = parseManifest(text);
    EXPECT_TRUE(result.refused()) << text;
    EXPECT_NE(errorOf(result).find("cabinet.json"), std::string::npos) << text;
    EXPECT_NE(errorOf(result).find(error), std::string::npos) << text << ": " << errorOf(result);
  }
}

// A value only packing needs is refused with a warning and left out; the
// shell runs the game.
TEST(Manifest, StoreValuesOnlyWarn) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"version": 1.2})", "\"version\" must be text"},
      {R"({"summary": "A game."})", "\"summary\" must be a phrase"},
      {R"({"developer": "Studio"})", "\"developer\" must be an object"},
      {R"({"network": 1})", "\"network\" must be true or false"},
  };
  for (const auto& [text, warning] : cases) {
    auto result = parseManifest(text);
    EXPECT_FALSE(result.refused()) << text;
    ASSERT_EQ(result.problems.size(), 1u) << text;
    EXPECT_TRUE(result.problems[0].store) << text;
    EXPECT_NE(result.problems[0].message.find(warning), std::string::npos)
        << text << ": " << result.problems[0].message;
    // The refused value must leave no trace, so the manifest prints exactly as an empty one does.
    // Both sides are parsed again, which makes the order of keys irrelevant.
    EXPECT_EQ(Json::parse(manifestToJson(result.manifest)), Json::parse(manifestToJson(Manifest{})))
        << text;
  }
}

TEST(Manifest, SwitchesAreBooleans) {
  struct Switch {
    const char* key;
    // A pointer to the member lets one loop read and check both switches; a further switch needs
    // just another entry in the list below.
    std::optional<bool> Manifest::*field;
  };
  for (const auto& [key, field] :
       {Switch{"pauseAudioInBackground", &Manifest::pauseAudioInBackground},
        Switch{"crossOriginIsolated", &Manifest::crossOriginIsolated}}) {
    SCOPED_TRACE(key);
    for (bool value : {true, false}) {
      auto result =
          parseManifest(std::string("{\"") + key + "\": " + (value ? "true" : "false") + "}");
      ASSERT_FALSE(result.refused()) << errorOf(result);
      EXPECT_EQ(result.manifest.*field, value);
      EXPECT_TRUE(result.problems.empty());
    }
    // A switch that is not given stays empty and is not set to false, so whoever uses the manifest
    // can still apply a default.
    EXPECT_FALSE(parseManifest("{}").manifest.*field);
    // Values that many languages would convert are refused: the text "false", the number 0 and
    // null. Null does not count as leaving the key out.
    for (const char* wrong : {"\"false\"", "0", "null"}) {
      auto result = parseManifest(std::string("{\"") + key + "\": " + wrong + "}");
      EXPECT_TRUE(result.refused()) << wrong;
      EXPECT_NE(errorOf(result).find(key), std::string::npos) << wrong;
    }
  }
}

TEST(Manifest, MissingFileIsAnEmptyManifest) {
  // Neither the folder nor the file is there. A game without a manifest is a normal case, so this
  // gives no warning and an empty manifest.
  auto result = readManifest(std::filesystem::temp_directory_path() / "no-such-cabinet-game");
  EXPECT_TRUE(result.problems.empty());
  EXPECT_FALSE(result.manifest.appId);
}

TEST(Manifest, TheBundledGameDeclaresWhatShippingNeeds) {
  auto result = readManifest(CABINET_SOURCE_GAME_DIR);
  EXPECT_TRUE(result.problems.empty()) << errorOf(result);
  EXPECT_TRUE(result.manifest.appId && result.manifest.title && result.manifest.version &&
              result.manifest.icon);
  EXPECT_EQ(result.manifest.urlSchemes, std::vector<std::string>{"starcatcher"});
  // `icon` is the text from the manifest, `iconFile` the path found for it. The second is set by
  // reading from a folder and has to name a file that exists.
  EXPECT_TRUE(result.iconFile && std::filesystem::is_regular_file(*result.iconFile));
}

Json readJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  return Json::parse(in);
}

// The manifest text of a table row: `base` with `set` laid over it in place
// and `unset` taken out, keys in the order a JSON reader keeps (as the
// packer's test has them), or a `texts` row's text as it stands.
std::string manifestOfRow(const OrderedJson& table, const OrderedJson& row) {
  if (row.contains("text")) return row["text"];
  OrderedJson manifest = table["base"];
  // A key in `set` replaces the whole value of the base and is not merged into it: a row that sets
  // "window" with a width alone loses the base's other window keys. An existing key keeps its
  // place and a new one goes to the end. `unset` comes afterwards, so it wins over `set`.
  if (const auto set = row.find("set"); set != row.end())
    for (const auto& [key, value] : set->items()) manifest[key] = value;
  if (const auto unset = row.find("unset"); unset != row.end())
    for (const auto& key : *unset) manifest.erase(key.get<std::string>());
  return manifest.dump();
}

// The shared table: the shell refuses, warns about or accepts each row as it
// says, and --check-manifest lists the same problems; the packer's and the
// schema's tests read the same rows.
TEST(Manifest, TableOfManifests) {
  std::ifstream in(CABINET_MANIFEST_CASES);
  const OrderedJson table = OrderedJson::parse(in);
  char pattern[] = "/tmp/cabinet-manifest-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // The game has a folder of its own inside the temporary one, so that the shell's data folder can
  // lie beside it and not among the game's files.
  const std::filesystem::path game = std::filesystem::path(pattern) / "game";
  std::filesystem::create_directories(game);
  std::ofstream(game / "index.html") << "<p>game</p>";
  std::ofstream(game / "icon.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  std::vector<OrderedJson> rows(table["rows"].begin(), table["rows"].end());
  // The rows of whole texts go through the same checks. They can hold what laying keys over the
  // base cannot produce, such as broken JSON.
  rows.insert(rows.end(), table["texts"].begin(), table["texts"].end());
  for (const OrderedJson& row : rows) {
    const std::string name = row["case"];
    SCOPED_TRACE(name);
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before it is read below. Truncating removes the rest of a longer manifest from the row
    // before.
    std::ofstream(game / "cabinet.json", std::ios::trunc) << manifestOfRow(table, row);
    CommandLine line;
    line.webRoot = game;
    const Result<ResolvedShell> result =
        resolveShellConfiguration(line, {std::filesystem::path(pattern) / "data", game});
    std::ostringstream out, errors;
    const int status = checkManifest(game, out, errors);
    // parse throws when anything follows the JSON value, so this also holds the output to a single
    // object.
    const Json check = Json::parse(out.str());

    // What the check says agrees with what the shell does.
    EXPECT_EQ(status, row.contains("shell") ? 2 : 0) << out.str();
    std::vector<std::string> messages;
    for (const Json& problem : check["problems"]) {
      const std::string message = problem["message"];
      messages.push_back(message);
      // Safe to print as it stands: no control character, C1 ones included.
      for (std::size_t at = 0; at < message.size();) {
        const base::Utf8Character c = base::decodeUtf8(message, at);
        EXPECT_FALSE(base::isControlCharacter(c.code)) << message;
        at += c.size;
      }
      if (row.contains("store")) {
        EXPECT_EQ(problem["store"], row["store"].get<bool>()) << message;
        EXPECT_EQ(problem["level"], "warning") << message;
      }
    }
    std::size_t lines = 0;
    for (char c : errors.str()) lines += c == '\n';
    // Counting newlines holds the printed text to one line per problem. A message with a newline
    // inside it would raise the count and fail here.
    EXPECT_EQ(lines, messages.size()) << errors.str();
    if (const auto expected = row.find("problems"); expected != row.end()) {
      // The counts must agree before the loop uses one index for both lists. The comparison goes
      // by position, so the order in which problems are reported is part of what the table fixes.
      ASSERT_EQ(messages.size(), expected->size()) << out.str();
      for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_NE(messages[i].find((*expected)[i].get<std::string>()), std::string::npos)
            << messages[i];
    }
    if (const auto printed = row.find("printed"); printed != row.end()) {
      // A key that is not printed counts as null, so a row can ask for its absence by expecting
      // null. The expected value is printed and parsed again to turn the order-keeping type into
      // the plain one.
      for (const auto& [key, value] : printed->items())
        EXPECT_EQ(check["manifest"].contains(key) ? check["manifest"][key] : Json(),
                  Json::parse(value.dump()))
            << key;
    }

    if (row.contains("shell")) {
      ASSERT_FALSE(result.ok());
      const std::string& error = result.error().message;
      EXPECT_NE(error.find(row["shell"].get<std::string>()), std::string::npos) << error;
      // The error starts with the manifest's full path, followed by the key in quotes, so the
      // reader sees at once which file and which key to look at.
      EXPECT_EQ(error.rfind((game / "cabinet.json").string() + ": \"", 0), 0u) << error;
      // A refused row has no configuration, and the lines below would reach into a result that
      // holds an error.
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error().message;
    std::string warnings;
    for (const std::string& warning : result->warnings) warnings += warning + "\n";
    // A row that names no warning must give none at all, so a new warning for a valid manifest
    // fails here.
    if (row.contains("warns"))
      EXPECT_NE(warnings.find(row["warns"].get<std::string>()), std::string::npos) << warnings;
    else
      EXPECT_EQ(warnings, "");
  }
  std::filesystem::remove_all(pattern);
}

// web/cabinet.schema.json repeats the shell's tables: they must not drift.
TEST(Manifest, SchemaHoldsTheShellsTables) {
  const Json schema =
      readJson(std::filesystem::path(CABINET_SOURCE_GAME_DIR) / "cabinet.schema.json");
  const Json& properties = schema["properties"];
  // Both sides are sorted before they are compared: the tables may list their entries in different
  // orders without having drifted apart. A repeated entry stays in and does count as a difference.
  const auto list = [](std::span<const std::string_view> items) {
    std::vector<std::string> out(items.begin(), items.end());
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto sorted = [](const Json& json) {
    auto out = json.get<std::vector<std::string>>();
    std::sort(out.begin(), out.end());
    return out;
  };
  // The schema states these as values that a scheme must not have, hence the path through "not" to
  // the list.
  EXPECT_EQ(sorted(properties["urlSchemes"]["items"]["not"]["enum"]), list(reservedUrlSchemes()));
  std::vector<std::string_view> categories(gameCategories().begin(), gameCategories().end());
  categories.push_back("Game");  // allowed, as it is added anyway
  EXPECT_EQ(sorted(properties["categories"]["items"]["enum"]), list(categories));
  std::vector<std::string> ids;
  // Here the names are the keys of an object and not the entries of a list, so they are gathered
  // first and then sorted like the rest.
  for (const auto& [id, rule] : properties["contentRating"]["properties"].items())
    ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, list(contentRatingIds()));
}

// The schema in the tree is what the declarations give (scripts/manifest-tables
// --write makes it), so an editor checks what the shell checks.
TEST(Manifest, SchemaIsTheDeclarations) {
  const Json inTree =
      readJson(std::filesystem::path(CABINET_SOURCE_GAME_DIR) / "cabinet.schema.json");
  // Printing and parsing again brings the declarations' schema to the same type as the one read
  // from the tree. That type sorts its keys, so their order does not matter, while the order
  // inside lists does.
  EXPECT_EQ(inTree, Json::parse(manifestSchema().dump()))
      << "web/cabinet.schema.json differs from app/src/manifest_keys.cc: run "
         "scripts/manifest-tables build/cabinet . --write";
}

// Every declared key reaches the JSON printed for the packer, under its path.
TEST(Manifest, EveryDeclaredKeyIsPrinted) {
  const Json table = readJson(CABINET_MANIFEST_CASES);
  const Json printed = Json::parse(manifestToJson(parseManifest(table["base"].dump()).manifest));
  for (const ManifestKey& key : manifestKeys()) {
    const std::string parent(key.parent()), name(key.name());
    // A top-level key has an empty parent and is looked for in the object itself; a key such as
    // "window.width" is looked for under "window". `at` throws if the parent was not printed,
    // which ends the test as a failure.
    const Json& holder = parent.empty() ? printed : printed.at(parent);
    EXPECT_TRUE(holder.contains(name)) << key.path << " is declared but not printed";
  }
}

// cabinet --check-manifest: one JSON object on standard output whatever
// happens, a line per problem on standard error, 0 when the shell would run.
TEST(Manifest, CheckPrintsOneObjectWithEveryProblem) {
  char pattern[] = "/tmp/cabinet-check-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir(pattern);
  const struct {
    const char* name;
    const char* manifest;  // nullptr: no cabinet.json
    bool index;            // an index.html beside it
    int status;
    // The expected problems in the order they are reported. An empty key stands for a problem of
    // the whole file or folder, such as broken JSON or a missing index.html, where no single key
    // is to blame.
    std::vector<std::pair<std::string, std::string>> problems;  // key and level
  } cases[] = {
      {"no folder", nullptr, false, 2, {{"", "error"}}},
      {"no manifest", nullptr, true, 0, {}},
      {"no index.html", "{}", false, 2, {{"", "error"}}},
      {"not JSON", "{", true, 2, {{"", "error"}}},
      {"an unknown key", R"({"titel": "x"})", true, 0, {{"titel", "warning"}}},
      {"a refusal", R"({"title": 5})", true, 2, {{"title", "error"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path game = dir / c.name;
    // This one case needs a path that does not exist, so the folder is made for the others and
    // left out here.
    if (std::string(c.name) != "no folder") std::filesystem::create_directory(game);
    if (c.manifest) std::ofstream(game / "cabinet.json") << c.manifest;
    if (c.index) std::ofstream(game / "index.html") << "<p>game</p>";
    std::ostringstream out, errors;
    EXPECT_EQ(checkManifest(game, out, errors), c.status);
    const Json check = Json::parse(out.str());
    // The object is there even when the folder is missing or the text is not JSON, so a program
    // that reads the output can look into it without asking first whether the check failed.
    ASSERT_TRUE(check["manifest"].is_object()) << out.str();
    std::vector<std::pair<std::string, std::string>> found;
    for (const Json& problem : check["problems"]) {
      found.emplace_back(problem["key"], problem["level"]);
      EXPECT_TRUE(problem["store"].is_boolean());
      EXPECT_FALSE(problem["message"].get<std::string>().empty());
    }
    EXPECT_EQ(found, c.problems) << out.str();
    // A line per problem, each naming the manifest or the folder.
    std::istringstream lines(errors.str());
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count)
      EXPECT_EQ(line.rfind("cabinet: ", 0), 0u) << line;
    // The loop counts what it reads, so this compares the lines on standard error with the
    // problems in the JSON. The case without a manifest has to leave standard error empty.
    EXPECT_EQ(count, c.problems.size()) << errors.str();
  }
  std::filesystem::remove_all(dir);
}

TEST(Manifest, SchemesAGameMayClaim) {
  // An empty second text means that the game may claim the scheme. Dots, hyphens and plus signs
  // are allowed inside a name, yet "web+game", "x-game" and "ms-settings" are refused with the
  // same words as "http". "sc" has two characters and falls under the shortest length of 3.
  const std::pair<const char*, const char*> cases[] = {
      {"starcatcher", ""},
      {"star-catcher", ""},
      {"star.catcher+beta", ""},
      {"http", "belongs to the web or the system"},
      {"https", "belongs to the web or the system"},
      {"file", "belongs to the web or the system"},
      {"mailto", "belongs to the web or the system"},
      {"javascript", "belongs to the web or the system"},
      {"magnet", "belongs to the web or the system"},
      {"steam", "belongs to the web or the system"},
      {"web+game", "belongs to the web or the system"},
      {"x-game", "belongs to the web or the system"},
      {"ms-settings", "belongs to the web or the system"},
      {"game2048", "holds a digit"},
      {"StarCatcher", "lower case"},
      {"sc", "3 to 40"},
  };
  for (const auto& [scheme, refusal] : cases) {
    const std::optional<std::string> why = urlSchemeRefusal(scheme);
    // An allowed scheme must give no value at all. Searching for the empty text instead would
    // succeed in any refusal, so the two kinds of case need separate checks.
    if (*refusal == '\0')
      EXPECT_EQ(why, std::nullopt) << scheme << ": " << why.value_or("");
    else
      EXPECT_NE(why.value_or("").find(refusal), std::string::npos)
          << scheme << ": " << why.value_or("");
  }
}

TEST(Manifest, AFileThatCannotBeReadIsAnError) {
  char pattern[] = "/tmp/cabinet-manifest-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path game(pattern);
  // A folder under the manifest's name exists but cannot be read as a file. It must not pass for a
  // missing manifest, which would be accepted as an empty one.
  std::filesystem::create_directory(game / "cabinet.json");
  auto result = readManifest(game);
  // The message already names the file with its path, and the comparison is of the whole text, so
  // the line must not get a second "cabinet.json: " in front.
  EXPECT_EQ(errorOf(result), "cannot read " + (game / "cabinet.json").string() + ": not a file\n");
  std::filesystem::remove(game / "cabinet.json");
  ASSERT_EQ(mkfifo((game / "cabinet.json").c_str(), 0600), 0);
  // An ordinary open for reading waits on a FIFO until a writer comes, and there is none here. A
  // reader that opened it that way would hang the test instead of failing it.
  result = readManifest(game);  // a pipe with no writer: refused, not waited on
  EXPECT_TRUE(result.refused());
  EXPECT_NE(errorOf(result).find("not a file"), std::string::npos) << errorOf(result);
  std::filesystem::remove(game / "cabinet.json");
  std::ofstream(game / "cabinet.json") << "{broken";
  result = readManifest(game);
  // In "{broken" the brace is column 1 and the b, where a key in quotes or a closing brace should
  // stand, is column 2.
  EXPECT_EQ(errorOf(result),
            (game / "cabinet.json").string() + " is not valid JSON (at line 1, column 2)\n");
  std::filesystem::remove_all(game);
}

TEST(Manifest, PrintedForThePackerAsRead) {
  const Json table = readJson(CABINET_MANIFEST_CASES);
  auto result = parseManifest(table["base"].dump());
  ASSERT_TRUE(result.problems.empty()) << errorOf(result);
  // The printed JSON has to equal what was read, so printing may neither lose a key nor add one
  // that the base does not have. As the declared keys are all printed for this same base, the base
  // has to hold each of them: a newly declared key needs an entry there too.
  EXPECT_EQ(Json::parse(manifestToJson(result.manifest)), table["base"]);
}

}  // namespace
}  // namespace cabinet::app
