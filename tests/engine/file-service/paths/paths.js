// Paths with no "directory", from a page in the real shell: URLs and absolute
// paths reach the app's folders and nothing else; what the service hands out
// can be handed back.
const { test, eq, ok, rejects, run } = CabinetTest;
const fs = Cabinet.services.Filesystem;
const server = window.DOWNLOAD_SERVER;

const pathOf = (uri) => decodeURIComponent(new URL(uri).pathname).replace(/\/$/, "");

async function containerUrl() {
  const { uri } = await fs.getUri({ path: "", directory: "DOCUMENTS" });
  ok(uri.endsWith("/Documents/"), uri);
  return uri.slice(0, -"Documents/".length);
}

test("outside the app's folders every kind of call is refused", async () => {
  const container = await containerUrl();
  const root = pathOf(container);
  const documents = `${root}/Documents`;
  const data = { data: "planted", encoding: "utf8" };
  const calls = [
    ["readFile", { path: "/etc/hostname", encoding: "utf8" }],
    ["readFile", { path: "file:///etc/hostname", encoding: "utf8" }],
    ["readdir", { path: "/" }],
    ["readdir", { path: container }],
    ["readdir", { path: `${container}WebKit/` }],
    ["stat", { path: root }],
    ["writeFile", { path: `${root}/../planted-by-page.txt`, ...data }],
    ["writeFile", { path: `${container}WebKit/cookies.sqlite`, ...data }],
    ["appendFile", { path: `${root}/planted.txt`, ...data }],
    ["mkdir", { path: `${root}/WebKit`, recursive: true }],
    ["rmdir", { path: `${root}/Documents/../WebKit`, recursive: true }],
    ["deleteFile", { path: `${container}Documents/%2e%2e/WebKit` }],
    ["rename", { from: `${documents}/../planted.txt`, to: `${documents}/x.txt` }],
    ["copy", { from: `${documents}/x.txt`, to: `${root}/x.txt` }],
    ["getUri", { path: "/etc/hostname" }],
  ];
  for (const [method, options] of calls) {
    const what = `${method} ${JSON.stringify(options)}`;
    const error = await rejects(fs[method](options), { code: "OS-PLUG-FILE-0006" }, what);
    ok(error.message.endsWith(`' is outside of directory '${documents}'.`), `${what}: ${error.message}`);
  }
  await rejects(fs.writeFile({ path: "planted.txt", ...data }),
                { code: "OS-PLUG-FILE-0006", message: "Invalid 'planted.txt' path: Can't create URL for path 'planted.txt'." });
});

test("what the service hands out works without a directory", async () => {
  const written = await fs.writeFile({ path: "saves/slot 1.json", directory: "DOCUMENTS", data: "{}",
                                       encoding: "utf8", recursive: true });
  eq((await fs.readFile({ path: written.uri, encoding: "utf8" })).data, "{}", "writeFile's uri");
  const { uri: folder } = await fs.getUri({ path: "saves", directory: "DOCUMENTS" });
  const { files } = await fs.readdir({ path: folder });
  eq(files.map((f) => f.name), ["slot 1.json"]);
  const stat = await fs.stat({ path: files[0].uri });
  eq(stat.uri, written.uri, "stat of readdir's uri");
  const { uri: cached } = await fs.getUri({ path: "level.txt", directory: "CACHE" });
  await fs.copy({ from: stat.uri, to: cached });
  eq((await fs.readFile({ path: "level.txt", directory: "CACHE", encoding: "utf8" })).data, "{}", "copy by uris");

  const downloaded = await fs.downloadFile({ url: `${server}/small.txt`, path: "packs/small 1.txt" });
  eq((await fs.readFile({ path: downloaded.path, encoding: "utf8" })).data, "first version\n", "downloadFile's path");
  eq((await fs.stat({ path: downloaded.path })).uri, downloaded.path);
  eq(await fs.deleteFile({ path: downloaded.path }), {});
});

run();
