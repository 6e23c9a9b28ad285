/*
 * Turns the argument list into a CommandLine or an error message. One pass sorts arguments into
 * options, a web root and URLs; the checks on which of them may be combined follow after it, so
 * they do not depend on the order given. Nothing is opened or looked up on disk here.
 */
#include "command_line.h"

#include <cctype>
#include <charconv>

namespace cabinet::app {

bool looksLikeUrl(const std::string& text) {
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), longer than one
  // letter so that nothing resembling a drive letter counts.
  const auto colon = text.find(':');
  // The colon in "C:\game" is at position 1, so that is a path; in "ab:x" it is at 2, which is
  // enough.
  if (colon == std::string::npos || colon < 2) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    // The character functions are undefined for negative values, which a plain char can hold in
    // non-ASCII text.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  // What follows the colon is not looked at: "game:2" counts as a URL.
  return true;
}

Result<CommandLine> parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // After the first "--" even arguments with a leading dash are positional, including a second
    // "--".
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" is not an option and is handled as a positional argument.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      std::string name = arg;
      std::optional<std::string> inlineValue;
      // Only long options are split, and at the first "=": "--app-id=a=b" gives the value "a=b",
      // while "-h=1" stays whole and is unknown.
      if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
      }
      const bool takesValue = name == "--data-dir" || name == "--app-id" ||
                              name == "--screenshot" || name == "--port" ||
                              name == "--check-manifest";
      // Tested before the name is looked up, so "--foo=1" gets this message and "--foo" the one
      // for unknown options.
      if (!takesValue && inlineValue) return fail("option " + name + " takes no value");
      std::string value;
      if (takesValue) {
        if (inlineValue) {
          value = *inlineValue;
        } else if (i + 1 < args.size()) {
          // Takes the next argument whatever it looks like, and moves the index on so that the
          // loop does not read it again.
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
        // The whole value must be a number: "80x" stops at the x, "+80" does not parse and a
        // number too large for an int is an error. "-1" parses but is out of range.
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
      } else if (name == "--help" || name == "-h") {
        // Parsing goes on after the help option, so a later mistake is still reported as an error.
        line.help = true;
      } else {
        return fail("unknown option " + name);
      }
      continue;
    }
    // URLs are recognised first, so a URL in first place leaves the web root unset.
    if (looksLikeUrl(arg)) {
      line.urls.push_back(arg);
    } else if (!line.webRoot && line.urls.empty()) {
      line.webRoot = arg;
    } else {
      return fail("unexpected argument " + arg + " (the web root comes first, then URLs)");
    }
  }
  if (line.checkManifest && (line.webRoot || !line.urls.empty()))
    return fail("--check-manifest takes the game folder and nothing else");
  if ((line.manifestKeys || line.manifestSchema) &&
      (line.webRoot || !line.urls.empty() || line.checkManifest))
    return fail("--manifest-keys and --manifest-schema take nothing else");
  return line;
}

std::string usageText() {
  return "Usage: cabinet [--data-dir DIR] [--app-id ID] [--port PORT] [--windowed]\n"
         "               [--inspect] [--screenshot FILE] [WEB_ROOT] [URL...]\n"
         "\n"
         "  WEB_ROOT           a folder holding index.html (default: the bundled game)\n"
         "  URL...             deep links handed to the game\n"
         "  --data-dir DIR     the game's storage (default: $XDG_DATA_HOME/ID)\n"
         "  --app-id ID        the application id (default: cabinet.json's appId or\n"
         "                     org.cabinet.Demo)\n"
         "  --port PORT        serve the game at http://127.0.0.1:PORT (default: a port\n"
         "                     fixed by the app id; 0: any free port, and the game's\n"
         "                     website data lasts that run only)\n"
         "  --windowed         a normal window instead of full screen\n"
         "  --inspect          enable the web inspector\n"
         "  --screenshot FILE  save the window as PNG once the game shows, then quit\n"
         "\n"
         "       cabinet --check-manifest GAME_DIR\n"
         "  checks GAME_DIR/cabinet.json as the shell reads it and prints it as JSON\n"
         "       cabinet --manifest-keys | --manifest-schema\n"
         "  prints the keys cabinet.json may hold (JSON), or their JSON Schema\n";
}

}  // namespace cabinet::app
