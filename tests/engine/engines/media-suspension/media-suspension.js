// The runtime's side of background audio, driven by the test shell's
// "PageMedia" service, which sends the shell's own suspend and resume events
// in whatever order a case needs.
const { test, eq, ok, run, waitFor } = CabinetTest;
const media = Cabinet.services.PageMedia;

let context, inDocument, detached, gamePaused, autoplayed;

const playing = (audio) => !audio.paused;
const running = (c) => c.state === "running";
const sounding = (item) => (item instanceof HTMLMediaElement ? playing(item) : running(item));
const describe = (item) =>
  item instanceof HTMLMediaElement
    ? `paused ${item.paused}, seeking ${item.seeking}, readyState ${item.readyState}, currentTime ${item.currentTime}`
    : `state ${item.state}, currentTime ${item.currentTime}`;
// Each takes the items by name, so a failure says which one. The items are
// checked side by side: each has its own clock, and a loaded machine takes a
// while to start or stop each of them (a generous wait, no timing checked:
// ten elements starting at once under the sanitizers beside a full test run
// have taken more than 20 s).
const settleMs = 60000;
async function waitRunning(what, items) {
  await Promise.all(Object.entries(items).map(async ([name, item]) => {
    const label = `${what}: ${name}`;
    await waitFor(() => sounding(item), settleMs, label);
    try {
      await Sound.waitMoving(() => item.currentTime, label, settleMs);
    } catch (e) {
      throw new Error(`${e.message} (${describe(item)})`);
    }
  }));
}
async function waitStopped(what, items) {
  await Promise.all(Object.entries(items).map(async ([name, item]) => {
    const label = `${what}: ${name}`;
    await waitFor(() => (item instanceof HTMLMediaElement ? item.paused : item.state === "suspended"),
                  settleMs, label);
    ok(!(await Sound.moves(() => item.currentTime)), `${label}: its clock stopped (${describe(item)})`);
  }));
}

test("sounds of every kind play", async () => {
  context = Sound.context();
  inDocument = Sound.audio();
  detached = Sound.audio(true);
  gamePaused = Sound.audio();
  autoplayed = document.getElementById("autoplayed");
  autoplayed.src = Sound.toneUrl();
  await Promise.all([inDocument.play(), detached.play(), gamePaused.play()]);
  gamePaused.pause();
  await waitRunning("playing", { context, inDocument, detached, autoplayed });
});

test("a suspend silences every running context and playing element", async () => {
  await media.suspend();
  await waitStopped("silenced", { context, inDocument, detached, autoplayed });
  ok(gamePaused.paused, "the game's paused element");
});

test("a second suspend and one resume bring back what was playing, only that", async () => {
  await media.suspend();
  await media.resume();
  await waitRunning("resumed", { context, inDocument, detached, autoplayed });
  await CabinetTest.sleep(300);
  ok(gamePaused.paused, "the game's paused element stays paused");
});

test("a resume without a suspend changes nothing", async () => {
  const suspendedByGame = Sound.context();
  await waitFor(() => running(suspendedByGame), 20000, "a second context");
  await suspendedByGame.suspend();
  await media.resume();
  await media.resume();
  await CabinetTest.sleep(500);
  eq(suspendedByGame.state, "suspended", "the game's suspended context");
  ok(gamePaused.paused, "the game's paused element");
  await suspendedByGame.close();
});

test("what the game pauses while silenced stays paused", async () => {
  await media.suspend();
  await waitStopped("silenced", { context, inDocument });
  inDocument.pause();
  await context.suspend();
  await media.resume();
  await waitRunning("the rest resumed", { detached, autoplayed });
  ok(inDocument.paused, "the element the game paused");
  eq(context.state, "suspended", "the context the game suspended");
  await context.resume();
  await inDocument.play();
});

test("a sound started while silenced is caught by the next suspend", async () => {
  await media.suspend();
  const late = Sound.audio(true);
  await late.play();
  await media.suspend();
  await waitStopped("the late sound", { late });
  await media.resume();
  await waitRunning("all back", { late, context, inDocument, detached });
  late.pause();
});

test("closed and collected sounds do not break a suspend", async () => {
  const closed = Sound.context();
  await closed.close();
  for (let i = 0; i < 200; i++) new Audio();
  await media.suspend();
  await waitStopped("silenced", { context });
  await media.resume();
  await waitRunning("resumed", { context });
});

test("the page cannot hear or send the shell's events", async () => {
  let heard = 0;
  Cabinet.addListener("suspend", () => heard++);
  Cabinet.addListener("#media", () => heard++);
  eq(Object.keys(Cabinet.services).includes("#media"), false, "a service of that name");
  await media.suspend();
  await media.resume();
  eq(heard, 0, "events heard by the page");
  await waitRunning("still playing", { context, inDocument });
});

test("prefixed contexts and detached autoplaying elements are silenced and resumed", async () => {
  const sounds = {};
  // WebKitGTK 2.50 has none; an engine that has one is tested on it.
  if (typeof webkitAudioContext === "function") sounds.prefixed = Sound.context(webkitAudioContext);
  const autoplaying = (make) => {
    const element = make();
    element.loop = true;
    element.autoplay = true;
    element.src = Sound.toneUrl();
    return element;
  };
  sounds.newAudio = autoplaying(() => new Audio());
  sounds.createdAudio = autoplaying(() => document.createElement("audio"));
  sounds.createdVideo = autoplaying(() => document.createElement("video"));
  sounds.createdInNamespace =
      autoplaying(() => document.createElementNS("http://www.w3.org/1999/xhtml", "audio"));
  sounds.clone = autoplaying(() => sounds.newAudio.cloneNode());
  // Parsed outside the document.
  const holder = document.createElement("div");
  holder.innerHTML = "<audio autoplay loop></audio>";
  sounds.parsedDetached = holder.firstChild;
  sounds.parsedDetached.src = Sound.toneUrl();
  holder.insertAdjacentHTML("beforeend", "<video autoplay loop></video>");
  sounds.insertedDetached = holder.lastChild;
  sounds.insertedDetached.src = Sound.toneUrl();
  const fragment = document.createRange().createContextualFragment("<audio autoplay loop></audio>");
  sounds.fragmentDetached = fragment.firstChild;
  sounds.fragmentDetached.src = Sound.toneUrl();
  await waitRunning("playing", sounds);
  await media.suspend();
  await waitStopped("silenced", sounds);
  await media.resume();
  await waitRunning("resumed", sounds);
  for (const sound of Object.values(sounds)) {
    if (sound instanceof HTMLMediaElement) sound.pause();
    else await sound.close();
  }
});

run();
