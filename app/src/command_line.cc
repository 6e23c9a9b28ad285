/*
 * Turns the program's arguments into a CommandLine and writes the help and error texts that go
 * with them. parseCommandLine() makes one pass, sorting each argument into option, URL or web
 * root, and then refuses combinations that do not belong together. The help texts share one table
 * of developer options and one column formatter, so the shell's help and a packed game's help
 * describe those options alike. usageErrorText() works from the raw arguments, because a failed
 * parse leaves no CommandLine to consult.
 */
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace cabinet::app {

// Decides between deep link and web root, so a folder named "demo:v2" counts as a URL, while
// "./demo:v2" does not because its first character is no letter.
bool looksLikeUrl(const std::string& text) {
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), longer than one
  // letter so that nothing resembling a drive letter counts.
  const auto colon = text.find(':');
  // The colon's index is the scheme's length: "C:\games" has it at 1 and is refused, "ab:x" has it
  // at 2 and passes.
  if (colon == std::string::npos || colon < 2) return false;
  // The cast is needed because std::isalpha is undefined for negative values, which a plain char
  // may hold for non-ASCII bytes.
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

Result<CommandLine> parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // Only the first "--" is dropped. What follows is no longer read as options but is still
    // sorted into URLs and web root.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" is too short to be an option and falls through to the positional arguments.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      std::string name = arg;
      std::optional<std::string> inlineValue;
      // Splits at the first equals sign, so "--data-dir=/a=b" gives the value "/a=b". Short
      // options are not split: "-h=x" stays whole and ends up as an unknown option.
      if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
      }
      // An option that takes a value must be listed here as well as in the chain below; otherwise
      // its branch would see an empty value.
      const bool takesValue = name == "--data-dir" || name == "--app-id" ||
                              name == "--screenshot" || name == "--port" ||
                              name == "--check-manifest" || name == "--launcher";
      if (!takesValue && inlineValue) return fail("option " + name + " takes no value");
      std::string value;
      if (takesValue) {
        if (inlineValue) {
          value = *inlineValue;
        } else if (i + 1 < args.size()) {
          // The next argument is consumed whatever it looks like, so "--data-dir --windowed" names
          // a folder called "--windowed".
          value = args[++i];
        } else {
          return fail("option " + name + " needs a value");
        }
        if (value.empty()) return fail("option " + name + " needs a value");
      }
      if (name == "--data-dir") {
        line.dataDir = value;
      } else if (name == "--app-id") {
        line.appId = value;
      } else if (name == "--port") {
        int port = -1;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
        // The whole text must be a number in range: "80x" stops before its end, "-1" and "70000"
        // parse but fall outside the range, and "+80" does not parse at all. 0 is kept as a
        // request for any free port.
        if (error != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535)
          return fail("option --port needs a port number from 0 to 65535");
        line.port = port;
      } else if (name == "--screenshot") {
        line.screenshot = value;
      } else if (name == "--check-manifest") {
        line.checkManifest = value;
      } else if (name == "--manifest-keys") {
        line.manifestKeys = true;
      } else if (name == "--manifest-schema") {
        line.manifestSchema = true;
      } else if (name == "--windowed") {
        line.windowed = true;
      } else if (name == "--inspect") {
        line.inspect = true;
      } else if (name == "--verbose") {
        line.verbose = true;
      } else if (name == "--help" || name == "-h") {
        line.help = true;
      } else if (name == "--help-all") {
        line.helpAll = true;
      } else if (name == "--launcher") {
        line.launcher = value;
      } else if (name == "--launcher-desktop") {
        line.launcherDesktop = true;
      } else {
        return fail("unknown option " + name);
      }
      continue;
    }
    if (looksLikeUrl(arg)) {
      line.urls.push_back(arg);
    } else if (!line.webRoot && line.urls.empty()) {
      line.webRoot = arg;
    } else {
      return fail("unexpected argument " + arg + " (the web root comes first, then URLs)");
    }
  }
  // These checks wait until all arguments are read, so the order in which the options were given
  // does not matter.
  if (line.checkManifest && (line.webRoot || !line.urls.empty()))
    return fail("--check-manifest takes the game folder and nothing else");
  if ((line.manifestKeys || line.manifestSchema) &&
      (line.webRoot || !line.urls.empty() || line.checkManifest))
    return fail("--manifest-keys and --manifest-schema take nothing else");
  if (line.launcherDesktop && !line.launcher) return fail("--launcher-desktop needs --launcher");
  return line;
}

namespace {

// One option's line of a help: its name, then its text, each line of it at
// the text's column.
struct OptionHelp {
  std::string name;
  std::string text;  // lines split by '\n'
};

// Pads each name to textColumn, or puts two spaces after a name too long for it. With the default
// 21, "--screenshot FILE" makes a lead of 19 characters and just fits with two spaces of padding.
// An empty text still gives one line.
std::string optionLines(const std::vector<OptionHelp>& options, std::size_t textColumn = 21) {
  std::string out;
  for (const OptionHelp& option : options) {
    std::string lead = "  " + option.name;
    lead += lead.size() + 2 <= textColumn ? std::string(textColumn - lead.size(), ' ') : "  ";
    std::size_t start = 0;
    while (start <= option.text.size()) {
      // The cap at the text's size ends the loop on the last line; with a bare npos, end + 1 would
      // wrap to 0 and start over.
      const std::size_t end = std::min(option.text.find('\n', start), option.text.size());
      out += (start == 0 ? lead : std::string(textColumn, ' ')) +
             option.text.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  return out;
}

// What only the game's developer uses.
std::vector<OptionHelp> developerOptions() {
  return {
      {"--data-dir DIR", "the game's storage (default: $XDG_DATA_HOME/ID)"},
      {"--app-id ID",
       "the application id (default: cabinet.json's appId or\n"
       "org.cabinet.Demo)"},
      {"--port PORT",
       "serve the game at http://127.0.0.1:PORT (default: a port\n"
       "fixed by the app id; 0: any free port, and the game's\n"
       "website data lasts that run only)"},
      {"--inspect", "enable the web inspector"},
      {"--screenshot FILE", "save the window as PNG once the game shows, then quit"},
      {"--verbose",
       "also print the web engine's own messages (media plugins,\n"
       "D-Bus), which are left out by default"},
  };
}

}  // namespace

std::string usageText() {
  std::vector<OptionHelp> options = {
      {"WEB_ROOT", "a folder holding index.html (default: the bundled game)"},
      {"URL...", "deep links handed to the game"},
  };
  // --windowed is slipped in after the port because the developer table leaves it out; the
  // player's help has its own wording for it. The match is on the exact name, so renaming that
  // entry in the table would drop --windowed from this help.
  for (OptionHelp& option : developerOptions()) {
    options.push_back(std::move(option));
    if (options.back().name == "--port PORT")
      options.push_back({"--windowed", "a normal window instead of full screen"});
  }
  return "Usage: cabinet [--data-dir DIR] [--app-id ID] [--port PORT] [--windowed]\n"
         "               [--inspect] [--screenshot FILE] [--verbose] [WEB_ROOT] [URL...]\n"
         "\n" +
         optionLines(options) +
         "\n"
         "       cabinet --check-manifest GAME_DIR\n"
         "  checks GAME_DIR/cabinet.json as the shell reads it and prints it as JSON\n"
         "       cabinet --manifest-keys | --manifest-schema\n"
         "  prints the keys cabinet.json may hold (JSON), or their JSON Schema\n";
}

std::string playerUsageText(const PlayerHelp& help) {
  std::string links = "links for the game to open";
  // The schemes "ab" and "cd" give " (ab:..., cd:...)"; without schemes no parentheses appear.
  for (std::size_t i = 0; i < help.urlSchemes.size(); ++i)
    links += (i == 0 ? " (" : ", ") + help.urlSchemes[i] + ":...";
  if (!help.urlSchemes.empty()) links += ")";
  std::vector<OptionHelp> options = {
      {"URL...", links + ";\nwhile the game runs, a second start hands it its links"},
      {"--windowed", "play in a window instead of full screen (F11 switches\nany time)"},
  };
  if (help.desktopOptions) {
    options.push_back({"--install-desktop",
                       "add the game to this user's menu, with its icons and\n"
                       "links, run from where this folder is"});
    options.push_back(
        {"--uninstall-desktop", "remove what --install-desktop added; the saves stay"});
  }
  if (!help.all) options.push_back({"--help-all", "also the options for the game's developers"});
  std::string out = "Usage: " + help.command + " [--windowed] [URL...]\n";
  if (help.desktopOptions)
    out += "       " + help.command + " --install-desktop | --uninstall-desktop\n";
  // Wide enough for the longest name, "--uninstall-desktop": 19 characters, two of indent and two
  // of gap.
  constexpr std::size_t kPlayerColumn = 23;
  out += "\n" + help.title + " (" + help.appId + ")\n\n" + optionLines(options, kPlayerColumn) +
         "\nThe game's saves are in $XDG_DATA_HOME/" + help.appId + "\n(~/.local/share/" +
         help.appId + " when XDG_DATA_HOME is unset).\n";
  if (help.all)
    out += "\nFor the game's developers:\n" + optionLines(developerOptions(), kPlayerColumn);
  return out;
}

std::string usageErrorText(const std::vector<std::string>& args, const std::string& message) {
  // Looks for the first launcher command that is not empty, in either spelling; 11 is the length
  // of "--launcher=". If the option stands last without a value, none is found and the shell's own
  // help is printed.
  for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
    std::string command;
    if (args[i] == "--launcher" && i + 1 < args.size()) command = args[i + 1];
    if (args[i].rfind("--launcher=", 0) == 0) command = args[i].substr(11);
    if (!command.empty())
      return command + ": " + message + "\nTry '" + command + " --help' for the game's options.\n";
  }
  return "cabinet: " + message + "\n\n" + usageText();
}

}  // namespace cabinet::app
