// The bundled game's own scripts (copied beside this page): its best score
// goes through the Filesystem service, and the whole game runs without
// window.Cabinet, as in a plain browser.
const { test, eq, ok, run } = CabinetTest;

test("the best score is kept in a file in Documents", async () => {
  ok(window.bestScore.available(), "the Filesystem service is there");
  eq(await window.bestScore.load(), 0, "no score yet");
  ok(await window.bestScore.save(42), "saved");
  eq(await window.bestScore.load(), 42);
  const file = await Cabinet.services.Filesystem.readFile({
    path: "star-catcher/best-score.json", directory: "DOCUMENTS", encoding: "utf8",
  });
  eq(JSON.parse(file.data), { best: 42 });
});

test("a damaged score file counts as no score", async () => {
  await Cabinet.services.Filesystem.writeFile({
    path: "star-catcher/best-score.json", directory: "DOCUMENTS", encoding: "utf8", data: "{oops",
  });
  eq(await window.bestScore.load(), 0);
});

// This machine has no sound device, so the context's promises may never
// settle: what is checked is that the engine suspends and resumes it.
test("the audio engine's pause and resume suspend and resume its context", async () => {
  const engine = window.audioEngine;
  eq(engine.state, "off", "no context before the game starts it");
  engine.pauseAll();  // harmless before there is a context
  engine.resumeAll();
  engine.start();
  ok(engine.context instanceof AudioContext, "a WebAudio context");
  const calls = [];
  for (const name of ["suspend", "resume"]) {
    const original = engine.context[name].bind(engine.context);
    engine.context[name] = () => { calls.push(name); original(); return Promise.resolve(); };
  }
  engine.pauseAll();
  engine.resumeAll();
  engine.pauseAll();
  eq(calls, ["suspend", "resume", "suspend"]);
});

// A frame of another origin gets no runtime: the game's page as a plain browser shows it.
test("the game runs without window.Cabinet", async () => {
  const base = location.origin + "/";
  const page = `<!doctype html><html><head><link rel="stylesheet" href="${base}style.css"></head><body>
    <canvas id="game"></canvas>
    <div id="hud"><span id="score"></span><span id="best"></span><span id="lives"></span></div>
    <div id="status"><span id="fps"></span><span id="sound"></span></div>
    <div id="overlay"><h1 id="overlay-title"></h1><p id="overlay-text"></p>
      <button id="play"></button><button id="share" hidden></button></div>
    <script>
      const errors = [];
      window.onerror = (message) => { errors.push(String(message)); };
    <\/script>
    <script src="${base}audio.js"><\/script>
    <script src="${base}storage.js"><\/script>
    <script src="${base}game.js"><\/script>
    <script>
      setTimeout(async () => {
        document.getElementById("play").click();
        const best = await window.bestScore.load();
        parent.postMessage({
          errors, best,
          cabinet: typeof window.Cabinet,
          saving: window.bestScore.available(),
          saved: await window.bestScore.save(5),
          shareHidden: document.getElementById("share").hidden,
          audio: typeof window.audioEngine.pauseAll,
          score: document.getElementById("score").textContent,
        }, "*");
      }, 700);
    <\/script></body></html>`;
  const frame = document.createElement("iframe");
  const report = new Promise((resolve) => window.addEventListener("message", (e) => resolve(e.data), { once: true }));
  frame.src = "data:text/html," + encodeURIComponent(page);
  document.body.append(frame);
  const seen = await report;
  eq(seen.errors, []);
  eq(seen.cabinet, "undefined");
  eq([seen.saving, seen.saved, seen.best], [false, false, 0]);
  eq(seen.shareHidden, true);
  eq(seen.audio, "function");
  eq(seen.score, "Score 0");
});

run();
