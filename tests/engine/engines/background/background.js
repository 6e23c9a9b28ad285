// Driven by app/lifecycle.sh under a window manager: it minimizes the window
// after "LIFECYCLE READY" and restores it after "LIFECYCLE PAUSED". A game
// with no audio engine of the shell's kind: its sound stops while minimized
// and plays again after, unless its cabinet.json says
// "pauseAudioInBackground": false; an element the game paused itself stays
// paused either way.
const { test, ok, run, waitFor } = CabinetTest;

// The statements still reach a game that defines this object.
window.audioEngine = { pauses: 0, resumes: 0, pauseAll() { this.pauses++; }, resumeAll() { this.resumes++; } };
const engine = window.audioEngine;
let keepsPlaying = false;
let context, music, gamePaused;

async function moving(what, ...items) {
  for (const item of items) {
    ok(item instanceof HTMLMediaElement ? !item.paused : item.state === "running", `${what}: playing`);
    await Sound.waitMoving(() => item.currentTime, what);
  }
}

test("the game's sounds play while the window is in front", async () => {
  const manifest = await fetch("cabinet.json").then((r) => (r.ok ? r.json() : {}), () => ({}));
  keepsPlaying = manifest.pauseAudioInBackground === false;
  await waitFor(() => document.hasFocus(), 15000, "the window's focus");
  context = Sound.context();
  music = Sound.audio();
  gamePaused = Sound.audio(true);
  await Promise.all([music.play(), gamePaused.play()]);
  gamePaused.pause();
  await waitFor(() => context.state === "running", 5000, "a running context");
  await moving("in front", context, music);
});

test("minimized: the sounds stop, or play on when the game asked", async () => {
  const pauses = engine.pauses;
  console.log("LIFECYCLE READY");
  await waitFor(() => engine.pauses - pauses >= 4, 15000, "the pause statements");
  if (keepsPlaying) {
    await CabinetTest.sleep(1000);
    await moving("minimized", context, music);
  } else {
    await waitFor(() => context.state === "suspended" && music.paused, 5000, "the sounds to stop");
    ok(!(await Sound.moves(() => context.currentTime)), "the context's clock stopped");
    ok(!(await Sound.moves(() => music.currentTime)), "the <audio>'s clock stopped");
  }
  ok(gamePaused.paused, "the element the game paused");
});

test("restored: the sounds play again", async () => {
  const resumes = engine.resumes;
  console.log("LIFECYCLE PAUSED");
  await waitFor(() => engine.resumes - resumes >= 4, 15000, "the resume statements");
  await waitFor(() => context.state === "running" && !music.paused, 5000, "the sounds to start");
  await moving("restored", context, music);
  await CabinetTest.sleep(300);
  ok(gamePaused.paused, "the element the game paused stays paused");
});

run();
