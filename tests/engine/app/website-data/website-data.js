// Run twice on one storage container by storage.sh: the first run stores,
// the second finds what the first stored.
const { test, eq, run } = CabinetTest;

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

test("localStorage and IndexedDB survive a restart", async () => {
  const stored = localStorage.getItem("cabinet-test");
  if (stored === null) {
    localStorage.setItem("cabinet-test", "kept");
    await idb("readwrite", (store) => store.put("kept too", "key"));
    console.log("WEBSITE-DATA STORED");
    return;
  }
  eq(stored, "kept");
  eq(await idb("readonly", (store) => store.get("key")), "kept too");
  console.log("WEBSITE-DATA SURVIVED");
});

run();
