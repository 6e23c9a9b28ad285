// Loaded again each time page-ends.sh kills the page's web process: the first
// load stores, the second finds what it stored. The window stays open.
const { test, eq, run } = CabinetTest;
CabinetTest.keepOpen = true;

function idb(mode, fn) {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open("page-ends", 1);
    open.onupgradeneeded = () => open.result.createObjectStore("kv");
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction("kv", mode);
      const request = fn(tx.objectStore("kv"));
      tx.oncomplete = () => { db.close(); resolve(request.result); };
      tx.onerror = () => reject(tx.error);
    };
  });
}

const load = Number(localStorage.getItem("page-ends-load") || "0") + 1;
localStorage.setItem("page-ends-load", String(load));

(async () => {
  if (load === 1) {
    localStorage.setItem("page-ends", "kept");
    await idb("readwrite", (store) => store.put("kept too", "key"));
    await Cabinet.services.Filesystem.writeFile({ path: "save.txt", directory: "DOCUMENTS",
                                                  data: "saved", encoding: "utf8" });
  }
  if (load === 2) {
    test("the game is loaded again with its website data and saves", async () => {
      eq(localStorage.getItem("page-ends"), "kept", "localStorage");
      eq(await idb("readonly", (store) => store.get("key")), "kept too", "IndexedDB");
      const { data } = await Cabinet.services.Filesystem.readFile(
          { path: "save.txt", directory: "DOCUMENTS", encoding: "utf8" });
      eq(data, "saved", "the save");
    });
    await run();
  }
  console.log(`PAGE-ENDS LOAD ${load}`);
})();
