/*
 * Merges the command line, the game's manifest and the environment into one configuration, the
 * command line winning where it and the manifest both give a value. The order of steps matters:
 * the web root leads to the manifest, the manifest to the app id, and the id to the default data
 * dir and port. When neither the manifest nor a record settles isolation, a scan starts on another
 * thread, and settleIsolation has to run before `crossOriginIsolated` is read.
 */
#include "shell_configuration.h"

#include <gio/gio.h>

#include "cabinet/origin/app_port.h"
#include "cabinet/origin/isolation_scan.h"
#include "isolation_record.h"
#include "manifest.h"

namespace cabinet::app {
Result<ResolvedShell> resolveShellConfiguration(const CommandLine& line,
                                                const ShellEnvironment& environment) {
  namespace fs = std::filesystem;
  std::error_code error;
  ShellConfiguration configuration;

  const fs::path root = line.webRoot.value_or(environment.defaultWebRoot);
  // The error_code overloads do not throw: a folder that cannot be examined counts as missing.
  if (std::error_code missing; !fs::exists(root, missing))
    return fail("the game folder " + root.string() + " is missing");
  if (std::error_code notFolder; !fs::is_directory(root, notFolder))
    return fail(root.string() + " is no folder (give the folder holding the game's index.html)");
  // Resolves a relative root against the working directory: `../demo` given in /srv/games becomes
  // /srv/demo.
  configuration.webRoot = fs::weakly_canonical(fs::absolute(root, error), error);
  if (error || !fs::is_regular_file(configuration.webRoot / "index.html", error))
    return fail("no index.html in the web root " + root.string());

  const ManifestReading reading = readManifest(configuration.webRoot);
  const fs::path manifestFile = configuration.webRoot / "cabinet.json";
  if (reading.refused()) {
    // Every problem at once, one line each.
    std::string lines;
    // The line break goes only before the second and later problems, so two of them give two lines
    // with no empty one.
    for (const ManifestProblem& problem : reading.problems)
      lines += (lines.empty() ? "" : "\n") + problemLine(problem, manifestFile);
    return fail(lines);
  }
  const Manifest& manifest = reading.manifest;

  configuration.appId = line.appId.value_or(manifest.appId.value_or(kDefaultAppId));
  // Checked after the merge, so an invalid id is refused whether it came from the command line or
  // the manifest.
  if (!g_application_id_is_valid(configuration.appId.c_str()))
    return fail("\"" + configuration.appId +
                "\" is not a valid application id (e.g. org.example.Game)");
  configuration.title = manifest.title.value_or(kDefaultTitle);
  configuration.pauseAudioInBackground = manifest.pauseAudioInBackground.value_or(true);
  configuration.canvasAcceleration = manifest.canvasAcceleration;
  std::vector<std::string> warnings;
  // Problems that did not refuse the manifest do not stop the start; they go back to the caller as
  // warnings.
  for (const ManifestProblem& problem : reading.problems)
    warnings.push_back(problemLine(problem, manifestFile));

  const WindowManifest& window = manifest.window;
  // `--windowed` wins even over a manifest that asks for fullscreen.
  configuration.windowed = line.windowed || window.fullscreen == false;
  configuration.windowWidth = window.width.value_or(kDefaultWindowWidth);
  configuration.windowHeight = window.height.value_or(kDefaultWindowHeight);
  configuration.resizable = window.resizable.value_or(true);
  configuration.icon = reading.iconFile;

  // With the user data dir /data and the id org.example.Game this gives /data/org.example.Game.
  // The path is only worked out here; the folder need not exist.
  const fs::path dataDir = line.dataDir.value_or(environment.userDataDir / configuration.appId);
  configuration.dataDir = fs::absolute(dataDir, error);
  if (error) return fail("cannot use the data dir " + dataDir.string());

  // Unset ("auto"): isolated only for a game that needs shared memory (or
  // reached for it at an earlier start), so that every other one starts in
  // a single web process.
  configuration.version = manifest.version.value_or("");
  configuration.isolationFromManifest = manifest.crossOriginIsolated.has_value();
  std::future<bool> scan;
  // Tests whether the manifest has a value, not what it is: an explicit false also ends the matter
  // here, without record or scan.
  if (manifest.crossOriginIsolated) {
    configuration.crossOriginIsolated = *manifest.crossOriginIsolated;
  } else if (isolationRecorded(configuration.dataDir, configuration.webRoot,
                               configuration.version)) {
    configuration.crossOriginIsolated = true;
  } else {
    // The thread gets its own copy of the root, because `configuration` is moved away on return
    // while the scan may still be running. Until settleIsolation runs, `crossOriginIsolated` keeps
    // its default of true, which is no answer yet. A future from std::async also waits for its
    // thread when destroyed.
    scan = std::async(std::launch::async, [root = configuration.webRoot] {
      return origin::scanForIsolation(root).isolate;
    });
  }

  configuration.port = line.port.value_or(origin::defaultPortForAppId(configuration.appId));
  configuration.inspect = line.inspect;
  if (line.screenshot) configuration.screenshot = fs::absolute(*line.screenshot, error);
  configuration.urls = line.urls;
  configuration.homepage = manifest.homepage.value_or("");
  if (manifest.developer) configuration.developerName = manifest.developer->name;
  if (manifest.developer) configuration.developerEmail = manifest.developer->email;
  configuration.verbose = line.verbose;
  return ResolvedShell{std::move(configuration), std::move(warnings), std::move(scan)};
}

void settleIsolation(ResolvedShell& resolved) {
  // Not valid when no scan was started, nor after get() has taken the answer, so a second call
  // changes nothing.
  if (resolved.isolationScan.valid())
    resolved.configuration.crossOriginIsolated = resolved.isolationScan.get();
}

}  // namespace cabinet::app
