// Run three times on one storage container by storage.sh: the first run
// stores, the later ones find what the first stored (the second also deletes
// all of LIBRARY; before the third the data is put back where older versions
// kept it). No run reaches the data through Filesystem.
const { test, eq, ok, rejects, run } = CabinetTest;
const fs = Cabinet.services.Filesystem;

function openDatabase() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open("cabinet-test", 1);
    request.onupgradeneeded = () => request.result.createObjectStore("kv");
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function idb(mode, fn) {
  const db = await openDatabase();
  return new Promise((resolve, reject) => {
    const tx = db.transaction("kv", mode);
    const request = fn(tx.objectStore("kv"));
    tx.oncomplete = () => { db.close(); resolve(request.result); };
    tx.onerror = () => reject(tx.error);
  });
}

const runNumber = Number(localStorage.getItem("cabinet-test-run") || "0") + 1;
localStorage.setItem("cabinet-test-run", String(runNumber));
console.log(`WEBSITE-DATA RUN ${runNumber}`);

test("localStorage and IndexedDB survive a restart", async () => {
  const stored = localStorage.getItem("cabinet-test");
  if (stored === null) {
    eq(runNumber, 1, "the run that finds nothing stored");
    localStorage.setItem("cabinet-test", "kept");
    await idb("readwrite", (store) => store.put("kept too", "key"));
    console.log("WEBSITE-DATA STORED");
    return;
  }
  eq(stored, "kept");
  eq(await idb("readonly", (store) => store.get("key")), "kept too");
  console.log("WEBSITE-DATA SURVIVED");
});

// Where the engine's files are, and the ways a page has tried to get at them.
const jar = "WebKit/Data/cookies.sqlite";
const reaches = [
  { path: "WebKit/cookies.sqlite", directory: "LIBRARY", code: "OS-PLUG-FILE-0008" },
  { path: "WebKit/Data/cookies.sqlite", directory: "LIBRARY", code: "OS-PLUG-FILE-0008" },
  { path: `../${jar}`, directory: "LIBRARY", code: "OS-PLUG-FILE-0006" },
  { path: `../${jar}`, directory: "DOCUMENTS", code: "OS-PLUG-FILE-0006" },
  { path: `../${jar}`, directory: "TEMPORARY", code: "OS-PLUG-FILE-0006" },
  { path: `../../${jar}`, directory: "CACHE", code: "OS-PLUG-FILE-0006" },
  { path: `../../${jar}`, directory: "LIBRARY_NO_CLOUD", code: "OS-PLUG-FILE-0006" },
];

test("the website data is out of the Filesystem service's reach", async () => {
  const { files } = await fs.readdir({ path: "", directory: "LIBRARY" });
  eq(files.map((f) => f.name).filter((n) => n !== "Caches"), [], "LIBRARY's own entries");
  for (const { path, directory, code } of reaches) {
    await rejects(fs.readFile({ path, directory }), { code }, `readFile ${directory} ${path}`);
    await rejects(fs.stat({ path, directory }), { code }, `stat ${directory} ${path}`);
  }
  await rejects(fs.writeFile({ path: `../${jar}`, directory: "LIBRARY", data: "AA==" }),
                { code: "OS-PLUG-FILE-0006" }, "overwriting the jar");
});

if (runNumber === 2) {
  test("deleting all of LIBRARY leaves the website data", async () => {
    const { files } = await fs.readdir({ path: "", directory: "LIBRARY" });
    for (const { name } of files)
      eq(await fs.rmdir({ path: name, directory: "LIBRARY", recursive: true }), {});
    eq((await fs.readdir({ path: "", directory: "LIBRARY" })).files, []);
    ok(localStorage.getItem("cabinet-test") === "kept", "localStorage is still there");
  });
}

run();
