// The Filesystem service from a page in the real shell: the paths a game takes.
const { test, eq, ok, rejects, run } = CabinetTest;
const fs = Cabinet.services.Filesystem;
const docs = { directory: "DOCUMENTS" };

async function documentsUrl() {
  const { uri } = await fs.getUri({ path: "", ...docs });
  ok(uri.startsWith("file:///") && uri.endsWith("/Documents/"), `documents uri ${uri}`);
  return uri;
}

test("save and load a JSON file", async () => {
  const save = { level: 3, name: "Zoë", items: ["key", "map"] };
  const written = await fs.writeFile({ path: "saves/slot 1.json", ...docs, data: JSON.stringify(save),
                                       encoding: "utf8", recursive: true });
  eq(written.uri, `${await documentsUrl()}saves/slot%201.json`, "uri");
  const read = await fs.readFile({ path: "saves/slot 1.json", ...docs, encoding: "utf8" });
  eq(JSON.parse(read.data), save);
});

test("round trips in each encoding", async () => {
  const texts = { utf8: "héllo 😀 €", utf16: "héllo 😀 €", ascii: "plain ~ text" };
  for (const [encoding, data] of Object.entries(texts)) {
    await fs.writeFile({ path: `round.${encoding}`, ...docs, data, encoding });
    eq((await fs.readFile({ path: `round.${encoding}`, ...docs, encoding })).data, data, encoding);
  }
  const bytes = new Uint8Array(300).map((_, i) => (i * 37) & 255);
  const base64 = btoa(String.fromCharCode(...bytes));
  await fs.writeFile({ path: "round.bin", ...docs, data: base64 });
  eq((await fs.readFile({ path: "round.bin", ...docs })).data, base64, "binary");
  await fs.writeFile({ path: "url.bin", ...docs, data: `data:application/octet-stream;base64,${base64}` });
  eq((await fs.readFile({ path: "url.bin", ...docs })).data, base64, "data URL");
});

test("append adds records and answers nothing", async () => {
  eq(await fs.appendFile({ path: "log.txt", ...docs, data: "one\n", encoding: "utf8" }), undefined);
  eq(await fs.appendFile({ path: "log.txt", ...docs, data: "two\n", encoding: "utf8" }), undefined);
  eq((await fs.readFile({ path: "log.txt", ...docs, encoding: "utf8" })).data, "one\ntwo\n");
});

test("stream a file in chunks", async () => {
  const bytes = new Uint8Array(10000).map((_, i) => (i * 13 + 7) & 255);
  const base64 = btoa(String.fromCharCode(...bytes));
  await fs.writeFile({ path: "stream.bin", ...docs, data: base64 });
  const chunks = [];
  const done = await fs.readFileInChunks({ path: "stream.bin", ...docs, chunkSize: 1000 },
                                         (result, error) => { eq(error, null); chunks.push(result.data); });
  eq(done, undefined, "the promise resolves empty");
  eq(chunks.length, 11, "ten chunks of 1002 bytes or fewer, then the end");
  eq(chunks[chunks.length - 1], "", "the end result");
  eq(chunks.join(""), base64, "joined chunks");
});

test("a chunked read that fails reports once", async () => {
  await fs.writeFile({ path: "split.txt", ...docs, data: "aé", encoding: "utf8" });
  const seen = [];
  const error = await rejects(
      fs.readFileInChunks({ path: "split.txt", ...docs, chunkSize: 1, encoding: "utf8" },
                          (result, error) => seen.push(error ? error.code : result.data)),
      { code: "OS-PLUG-FILE-0013", message: "'readFileInChunks' failed with: Can't encode data using encoding .utf8." });
  ok(error instanceof Error, "an Error");
  eq(seen, ["a", "OS-PLUG-FILE-0013"]);
});

test("list, stat, copy, rename and delete", async () => {
  await fs.mkdir({ path: "level", ...docs });
  await fs.writeFile({ path: "level/map.txt", ...docs, data: "abc", encoding: "utf8" });
  await fs.mkdir({ path: "level/sub", ...docs });
  const { files } = await fs.readdir({ path: "level", ...docs });
  const byName = Object.fromEntries(files.map((f) => [f.name, f]));
  eq(Object.keys(byName).sort(), ["map.txt", "sub"]);
  eq(byName["map.txt"].type, "file");
  eq(byName["map.txt"].size, 3);
  eq(byName.sub.type, "directory");
  ok(byName.sub.uri.endsWith("/Documents/level/sub/"), byName.sub.uri);

  const stat = await fs.stat({ path: "level/map.txt", ...docs });
  eq(Object.keys(stat).sort(), ["ctime", "mtime", "name", "size", "type", "uri"]);
  ok(Math.abs(stat.mtime - Date.now()) < 60000, `mtime ${stat.mtime}`);

  const copied = await fs.copy({ from: "level/map.txt", to: "map copy.txt", ...docs });
  ok(copied.uri.endsWith("/Documents/map%20copy.txt"), copied.uri);
  eq(await fs.rename({ from: "map copy.txt", to: "moved.txt", ...docs, toDirectory: "CACHE" }), {});
  eq((await fs.readFile({ path: "moved.txt", directory: "CACHE", encoding: "utf8" })).data, "abc");
  eq(await fs.deleteFile({ path: "moved.txt", directory: "CACHE" }), {});
  eq(await fs.rmdir({ path: "level", ...docs, recursive: true }), {});
  await rejects(fs.stat({ path: "level", ...docs }), { code: "OS-PLUG-FILE-0008" });
});

test("errors reach the page with their code and message", async () => {
  const base = await documentsUrl();
  await rejects(fs.readFile({ path: "missing.txt", ...docs }),
                { code: "OS-PLUG-FILE-0008",
                  message: `'readFile' failed because file at '${base}missing.txt' does not exist.`,
                  data: undefined });
  await rejects(fs.writeFile({ path: "x.txt", ...docs }),
                { code: "OS-PLUG-FILE-0005", message: "The 'writeFile' input parameters aren't valid." });
  await rejects(fs.readFile({ path: "" }),
                { code: "OS-PLUG-FILE-0006", message: "Invalid path: Can't create URL for path ''." });
  const escape = await rejects(fs.readFile({ path: "../x.txt", ...docs }), { code: "OS-PLUG-FILE-0006" });
  ok(escape.message.startsWith("Invalid '../x.txt' path: Resolved path '"), escape.message);
  await fs.mkdir({ path: "exists", ...docs });
  await rejects(fs.mkdir({ path: "exists", ...docs, recursive: true }),
                { code: "OS-PLUG-FILE-0010", message: `Directory at '${base}exists/' already exists, cannot be overwritten.` });
  await rejects(fs.writeFile({ path: "a.txt", ...docs, data: "é", encoding: "ascii" }), { code: "OS-PLUG-FILE-0013" });
});

test("permissions are granted", async () => {
  eq(await fs.checkPermissions(), { publicStorage: "granted" });
  eq(await fs.requestPermissions({}), { publicStorage: "granted" });
});

run();
