// Bundled content served at the app's loopback origin, and media from the bundle.
const { eq, ok, waitFor, run, test } = CabinetTest;

const digits = "0123456789abcdefghijklmnopqrstuvwxyz";
const app = location.origin;

const mediaEvent = (el, name, ms = 10000) =>
  new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${name} (error ${el.error && el.error.code})`)), ms);
    el.addEventListener(name, () => { clearTimeout(timer); resolve(); }, { once: true });
    el.addEventListener("error", () => { clearTimeout(timer); reject(new Error(`media error ${el.error && el.error.code} before ${name}`)); }, { once: true });
  });

const loadedMetadata = async (el) => {
  if (el.readyState >= HTMLMediaElement.HAVE_METADATA) return;
  await mediaEvent(el, "loadedmetadata");
};

const loadScript = (src) =>
  new Promise((resolve) => {
    const s = document.createElement("script");
    s.src = src;
    s.onload = () => resolve("load");
    s.onerror = () => resolve("error");
    document.head.appendChild(s);
  });

test("files carry their content type", async () => {
  const cases = [
    ["digits.txt", "text/plain; charset=utf-8"],
    ["index.html", "text/html; charset=utf-8"],
    ["module.mjs", "text/javascript; charset=utf-8"],
    ["flag.js", "text/javascript; charset=utf-8"],
    ["add.wasm", "application/wasm"],
    ["tone.wav", "audio/wav"],
  ];
  for (const [path, type] of cases) {
    const res = await fetch(path);
    eq(res.status, 200, path);
    eq(res.headers.get("content-type"), type, path);
  }
  eq(await (await fetch("digits.txt")).text(), digits);
  const head = await fetch("digits.txt", { method: "HEAD" });
  eq(head.status, 200, "HEAD");
  eq(await head.text(), "", "HEAD body");
});

test("byte ranges answer 206, unsatisfiable ones 416", async () => {
  const cases = [
    ["bytes=2-5", 206, "bytes 2-5/36", "2345"],
    ["bytes=30-", 206, "bytes 30-35/36", "uvwxyz"],
    ["bytes=-3", 206, "bytes 33-35/36", "xyz"],
    ["bytes=34-99", 206, "bytes 34-35/36", "yz"],
    ["bytes=36-", 416, "bytes */36", null],
  ];
  for (const [range, status, contentRange, body] of cases) {
    const res = await fetch("digits.txt", { headers: { Range: range } });
    eq(res.status, status, range);
    eq(res.headers.get("content-range"), contentRange, range);
    if (body !== null) eq(await res.text(), body, range);
  }
  // Across the pieces the scheme streams in.
  const whole = new Uint8Array(await (await fetch("tone.wav")).arrayBuffer());
  const res = await fetch("tone.wav", { headers: { Range: "bytes=8000-12345" } });
  eq(res.status, 206);
  const part = new Uint8Array(await res.arrayBuffer());
  eq(part.length, 4346);
  ok(part.every((byte, i) => byte === whole[8000 + i]), "the same bytes as the whole file");
});

test("requests that leave the web root get 404", async () => {
  const cases = [
    app + "/%2e%2e/content-outside/secret.txt",
    app + "/%2E%2E/content-outside/secret.txt",
    app + "/sub/%2e%2e%2f%2e%2e%2fcontent-outside%2fsecret.txt",
    app + "/..%2fcontent-outside%2fsecret.txt",
    app + "/../content-outside/secret.txt",
    app + "/outside-link.txt",
    app + "/outside-dir/secret.txt",
    app + "/digits.txt%00.png",
    app + "/missing.txt",
  ];
  for (const url of cases) {
    // The HTTP library refuses some itself (400) before they reach the files.
    const res = await fetch(url);
    ok([400, 404].includes(res.status), `${url}: ${res.status}`);
  }
  const inside = await fetch("inside-link.txt");
  eq(inside.status, 200, "a link that stays inside");
  eq(await inside.text(), digits);
});

test("the app's own origin: loopback HTTP, cross-origin isolated", async () => {
  ok(/^http:\/\/127\.0\.0\.1:\d+$/.test(app), app);
  eq(await loadScript(app + "/flag.js"), "load");
  eq(self.crossOriginIsolated, true, "crossOriginIsolated");
  eq(typeof SharedArrayBuffer, "function", "SharedArrayBuffer");
  const res = await fetch("digits.txt");
  eq(res.headers.get("cross-origin-opener-policy"), "same-origin");
  eq(res.headers.get("cross-origin-embedder-policy"), "require-corp");
  eq(res.headers.get("cache-control"), "no-store");
  eq((await fetch("digits.txt", { method: "POST", body: "x" })).status, 405);
});

test("a directory URL serves its index.html", async () => {
  for (const path of ["sub/", "sub"]) {
    const res = await fetch(path);
    eq(res.status, 200, path);
    eq(res.headers.get("content-type"), "text/html; charset=utf-8", path);
    eq((await res.text()).trim(), "<p>sub</p>", path);
  }
});

test("WebAssembly.instantiateStreaming compiles from the bundle", async () => {
  const { instance } = await WebAssembly.instantiateStreaming(fetch("add.wasm"));
  eq(instance.exports.add(2, 3), 5);
});

test("ES modules load, statically and dynamically", async () => {
  await waitFor(() => window.staticModuleAnswer !== undefined, 5000, "the static module");
  eq(window.staticModuleAnswer, 42);
  const module = await import("./module.mjs");
  eq(module.answer, 42);
});

test("new Audio of the bundle plays and seeks", async () => {
  const audio = new Audio("tone.wav");
  ok(audio instanceof HTMLAudioElement, "an audio element");
  eq(audio.preload, "auto");
  await loadedMetadata(audio);
  ok(Math.abs(audio.duration - 2) < 0.05, `duration ${audio.duration}`);
  eq(audio.src, app + "/tone.wav");
  eq(audio.currentSrc, app + "/tone.wav");
  const seeked = mediaEvent(audio, "seeked");
  audio.currentTime = 1.25;
  await seeked;
  ok(Math.abs(audio.currentTime - 1.25) < 0.1, `currentTime ${audio.currentTime}`);
});

test("media elements made by the parser load from the bundle", async () => {
  for (const id of ["parsed", "with-source"]) {
    const el = document.getElementById(id);
    await loadedMetadata(el);
    eq(el.currentSrc, app + "/tone.wav", id);
  }
  eq(document.querySelector("#parsed").getAttribute("src"), "tone.wav");
});

test("src set by property, attribute or markup loads", async () => {
  const byProperty = document.createElement("audio");
  byProperty.src = app + "/tone.wav";
  const byAttribute = document.createElement("audio");
  byAttribute.setAttribute("src", "./sub/../tone.wav");
  const holder = document.createElement("div");
  holder.innerHTML = '<video preload="metadata"><source src="tone.wav"></video>';
  document.body.appendChild(holder);
  const lateSource = document.createElement("source");
  lateSource.src = "tone.wav";
  const adopter = document.createElement("audio");
  adopter.preload = "metadata";
  adopter.appendChild(lateSource);
  document.body.appendChild(adopter);
  for (const el of [byProperty, byAttribute, holder.firstChild, adopter]) {
    el.preload = "metadata";
    await loadedMetadata(el);
    eq(el.currentSrc, app + "/tone.wav");
  }
});

test("media in a frame of the app loads from the bundle", async () => {
  const answer = new Promise((resolve) =>
    window.addEventListener("message", (e) => e.data && e.data.frameAudio && resolve(e.data)));
  const frame = document.createElement("iframe");
  frame.src = "frame.html";
  document.body.appendChild(frame);
  eq(await answer, { frameAudio: "loaded", src: app + "/tone.wav" });
});

test("a bundle name with a space plays", async () => {
  const audio = new Audio("tone%20copy.wav");
  await loadedMetadata(audio);
  eq(audio.currentSrc, app + "/tone%20copy.wav");
  const spelled = new Audio("tone copy.wav");
  await loadedMetadata(spelled);
});

test("blob, data and other URLs are left alone", async () => {
  const blobUrl = URL.createObjectURL(await (await fetch("tone.wav")).blob());
  const cases = [blobUrl, "data:audio/wav;base64,UklGRg==", "https://example.invalid/a.mp3"];
  for (const url of cases) {
    const el = document.createElement("audio");
    el.preload = "none";
    el.src = url;
    eq(el.src, url);
    el.setAttribute("src", url);
    eq(el.getAttribute("src"), url);
  }
  const blobAudio = new Audio(blobUrl);
  await loadedMetadata(blobAudio);
  eq(blobAudio.currentSrc, blobUrl);
});

run();
