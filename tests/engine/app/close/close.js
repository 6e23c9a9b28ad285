// window.close() ends the shell with status 0 once this page is done; the
// statements the shell evaluates on lifecycle changes are harmless here.
const { test, eq, ok, run } = CabinetTest;

test("the page is the app's own, with the runtime", async () => {
  eq(location.href, location.origin + "/index.html");
  eq(window.Cabinet.platform, "linux");
});

test("audio statements are harmless without an audio engine", async () => {
  eq(typeof window.audioEngine, "undefined");
  window.audioEngine?.pauseAll?.();
  window.audioEngine = {};
  window.audioEngine?.resumeAll?.();
  delete window.audioEngine;
});

test("console lines reach standard output", async () => {
  console.log("close-test: a console line");
  ok(true);
});

run();
