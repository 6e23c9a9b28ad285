// Sound with no user gesture: nothing here clicks. null-sink.sh runs the
// shell against a private PulseAudio null sink and checks, at "SOUND PLAYING",
// that the page's streams reached it.
const { test, eq, ok, run, waitFor } = CabinetTest;

test("an AudioContext runs and its clock advances", async () => {
  const context = Sound.context();
  await waitFor(() => context.state === "running", 5000, "a running context");
  await Sound.waitMoving(() => context.currentTime, "currentTime");
  window.keptContext = context;
});

test("resume() of a context resolves without a gesture", async () => {
  const context = new AudioContext();
  await Sound.within(context.suspend(), "suspend()");
  await Sound.within(context.resume(), "resume()");
  eq(context.state, "running", "state");
  await Sound.within(context.close(), "close()");
});

test("<audio>.play() resolves and its currentTime advances", async () => {
  const audio = Sound.audio();
  await Sound.within(audio.play(), "play()");
  ok(!audio.paused, "playing");
  await Sound.waitMoving(() => audio.currentTime, "currentTime");
  window.keptAudio = audio;
});

test("an autoplay element starts by itself", async () => {
  const audio = Sound.audio();
  audio.autoplay = true;
  audio.load();
  await waitFor(() => !audio.paused && audio.currentTime > 0, 10000, "autoplay");
  audio.pause();
});

// null-sink.sh looks at the audio server meanwhile.
test("the sound goes on while the audio server is looked at", async () => {
  console.log("SOUND PLAYING");
  await CabinetTest.sleep(3000);
  ok(window.keptAudio && !window.keptAudio.paused, "the <audio> plays");
  eq(window.keptContext && window.keptContext.state, "running", "the context");
});

run();
