// downloadFile from a page in the real shell, against the test's file server.
const { test, eq, ok, rejects, run } = CabinetTest;
const fs = Cabinet.services.Filesystem;
const server = window.DOWNLOAD_SERVER;
const packSize = 3000000;

function base64ToBytes(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

test("a download with progress reaches the listener and lands in the folder", async () => {
  const url = `${server}/level-pack.bin`;
  const events = [];
  const handle = fs.addListener("progress", (event) => events.push(event));
  const result = await fs.downloadFile({ url, path: "packs/level 1.bin", progress: true });
  handle.remove();
  ok(result.path.startsWith("file:///"), `result path ${result.path}`);
  ok(result.path.endsWith("/Documents/packs/level%201.bin"), `result path ${result.path}`);
  ok(events.length >= 1, "at least one progress event");
  let previous = 0;
  for (const event of events) {
    eq(event.url, url, "event url");
    eq(event.contentLength, packSize, "event contentLength");
    ok(event.bytes > previous && event.bytes <= packSize, `bytes ${event.bytes} after ${previous}`);
    previous = event.bytes;
  }
  const stored = await fs.readFile({ path: "packs/level 1.bin", directory: "DOCUMENTS" });
  const served = new Uint8Array(await (await fetch(url)).arrayBuffer());
  ok(sameBytes(base64ToBytes(stored.data), served), "stored bytes are the served bytes");
});

test("concurrent downloads are told apart by their url", async () => {
  const urls = [`${server}/level-pack.bin?copy=1`, `${server}/level-pack.bin?copy=2`];
  const seen = new Map(urls.map((url) => [url, 0]));
  const handle = fs.addListener("progress", (event) => {
    ok(seen.has(event.url), `unexpected event url ${event.url}`);
    seen.set(event.url, event.bytes);
  });
  const results = await Promise.all(
    urls.map((url, i) => fs.downloadFile({ url, path: `copies/${i}.bin`, progress: true })));
  handle.remove();
  for (const url of urls) ok(seen.get(url) > 0, `events for ${url}`);
  ok(results[0].path.endsWith("/copies/0.bin") && results[1].path.endsWith("/copies/1.bin"),
     "both stored");
});

test("no progress events unless asked for", async () => {
  let count = 0;
  const handle = fs.addListener("progress", () => count++);
  await fs.downloadFile({ url: `${server}/level-pack.bin`, path: "quiet.bin" });
  await fs.downloadFile({ url: `${server}/small.txt`, path: "quiet.txt", progress: false });
  handle.remove();
  eq(count, 0, "events");
});

test("the directory chooses the folder", async () => {
  const cases = [
    ["CACHE", "/Library/Caches/d.txt"],
    ["LIBRARY", "/Library/d.txt"],
    ["cache", "/Documents/d.txt"],
    ["TEMPORARY", "/Documents/d.txt"],
  ];
  for (const [directory, suffix] of cases) {
    const result = await fs.downloadFile({ url: `${server}/small.txt`, path: "d.txt", directory });
    ok(result.path.endsWith(suffix), `${directory}: ${result.path}`);
  }
});

test("every failure row answers with its message and code", async () => {
  const url = `${server}/small.txt`;
  await fs.downloadFile({ url, path: "plain.txt" });
  const rows = [
    [{}, { message: "Must provide a URL", code: undefined }],
    [{ path: "x.bin" }, { message: "Must provide a URL", code: undefined }],
    [{ url }, { message: "Invalid file path", code: undefined }],
    [{ url, path: "" }, { message: "Invalid file path", code: undefined }],
    [{ url, path: "../../escape.bin" }, { message: "Invalid file path", code: undefined }],
    [{ url: "ftp://127.0.0.1/x", path: "x.bin" }, { message: "Unsupported URL scheme", code: undefined }],
    [{ url: `${server}/status/404`, path: "plain.txt" },
     { message: `Error downloading file: ${server}/status/404`, code: "DOWNLOAD" }],
    [{ url: `${server}/status/500`, path: "plain.txt" },
     { message: `Error downloading file: ${server}/status/500`, code: "DOWNLOAD" }],
  ];
  for (const [options, fields] of rows) await rejects(fs.downloadFile(options), fields, JSON.stringify(options));

  const refused = await rejects(fs.downloadFile({ url: "http://127.0.0.1:1/x", path: "r.bin" }), { code: "DOWNLOAD" });
  ok(refused.message.length > 0, "a transfer failure has libcurl's description");
  eq(refused.cause && refused.cause.domain, "curl", "underlying error domain");

  const nested = await rejects(fs.downloadFile({ url, path: "plain.txt/inner.bin" }), { code: "DOWNLOAD" });
  ok(nested.message.startsWith("Unable to download file: "), nested.message);

  const kept = await fs.readFile({ path: "plain.txt", directory: "DOCUMENTS", encoding: "utf8" });
  eq(kept.data, "first version\n", "the file before the failed downloads");
});

async function requestsSoFar() {
  return Number(await (await fetch(`${server}/requests`, { cache: "no-store" })).text());
}

test("a method, field or path that would change the request is refused before any traffic", async () => {
  const url = `${server}/small.txt`;
  await fs.downloadFile({ url, path: "keep.txt" });
  const rows = [
    [{ method: "GET /x HTTP/1.1\r\nX-Evil: 1\r\n\r\nPOST" }, "Invalid HTTP method"],
    [{ method: "GET\n" }, "Invalid HTTP method"],
    [{ method: "G\u0000ET" }, "Invalid HTTP method"],
    [{ method: "" }, "Invalid HTTP method"],
    [{ headers: { "X-Note": "1\r\nX-Evil: 1" } }, "Invalid HTTP header value"],
    [{ headers: { "X-Note": "1\nX-Evil: 1" } }, "Invalid HTTP header value"],
    [{ headers: { "X-Note": "a\u0000b" } }, "Invalid HTTP header value"],
    [{ headers: { "X-Evil: 1\r\nX-Note": "1" } }, "Invalid HTTP header name"],
    [{ headers: { "X Note": "1" } }, "Invalid HTTP header name"],
    [{ path: "keep.txt\u0000.png" }, "Invalid file path"],
  ];
  const before = await requestsSoFar();
  for (const [extra, message] of rows) {
    const options = { url, path: "split.txt", ...extra };
    await rejects(fs.downloadFile(options), { message, code: undefined }, JSON.stringify(options));
  }
  eq(await requestsSoFar(), before + 1, "requests the server saw, the count itself included");
  const kept = await fs.readFile({ path: "keep.txt", directory: "DOCUMENTS", encoding: "utf8" });
  eq(kept.data, "first version\n", "keep.txt");
  await rejects(fs.stat({ path: "split.txt", directory: "DOCUMENTS" }), {}, "split.txt");

  // Still sent: a token method, and a value whose line breaks are JSON escapes.
  const sent = await fs.downloadFile({ url, path: "sent.txt", method: "GET",
                                       headers: { "X-Json": { text: "a\r\nb" }, "X-Tab": "a\tb" } });
  ok(sent.path.endsWith("/Documents/sent.txt"), sent.path);
});

test("progress without a stated length is throttled and ends with the whole body", async () => {
  const url = `${server}/chunked/level-pack.bin`;
  const events = [];
  const handle = fs.addListener("progress", (event) => events.push(event));
  const started = Date.now();
  await fs.downloadFile({ url, path: "chunked.bin", progress: true });
  const elapsed = Date.now() - started;
  handle.remove();
  // One event per 0.1 s at most, and the closing one with the total.
  ok(events.length >= 1 && events.length <= Math.floor(elapsed / 100) + 2,
     `${events.length} events in ${elapsed} ms`);
  let previous = 0;
  for (const event of events) {
    eq(event.contentLength, 0, "event contentLength");
    ok(event.bytes > previous, `bytes ${event.bytes} after ${previous}`);
    previous = event.bytes;
  }
  eq(previous, packSize, "the last event's bytes");
  const info = await fs.stat({ path: "chunked.bin", directory: "DOCUMENTS" });
  eq(info.size, packSize, "stored size");
});

run();
