// Three runs of the shell on one storage container: one killed while a
// download streams over an existing file, one killed while a copy over an
// existing file is under way, and one after restart that checks the targets.
const { test, eq, ok, run } = CabinetTest;
const Fs = Cabinet.services.Filesystem;

if (PHASE === "download") {
  Fs.addListener("progress", (event) => {
    if (event.bytes > 0) console.log(`FAULT-READY download ${event.bytes}`);
  });
  Fs.downloadFile({ url: SERVER + "/slow.bin", path: "level.bin", progress: true })
    .then(() => console.log("FAULT-UNEXPECTED the download finished"))
    .catch((e) => console.log(`FAULT-UNEXPECTED the download failed: ${e.message}`));
} else if (PHASE === "copy") {
  console.log("FAULT-READY copy");
  Fs.copy({ from: "big.bin", to: "copy-target.bin", directory: "DOCUMENTS" })
    .then(() => console.log("FAULT-UNEXPECTED the copy finished"))
    .catch((e) => console.log(`FAULT-UNEXPECTED the copy failed: ${e.message}`));
} else {
  const read = async (path) =>
    (await Fs.readFile({ path, directory: "DOCUMENTS", encoding: "utf8" })).data;
  test("the download's target holds the old file", async () => {
    eq(await read("level.bin"), "old level\n");
  });
  test("the copy's target holds the old file", async () => {
    eq(await read("copy-target.bin"), "old copy target\n");
  });
  test("the shell serves as before", async () => {
    await Fs.writeFile({ path: "after.txt", directory: "DOCUMENTS", data: "ok", encoding: "utf8" });
    eq(await read("after.txt"), "ok");
    const names = (await Fs.readdir({ path: "", directory: "DOCUMENTS" })).files.map((f) => f.name);
    console.log(`FAULT-LISTING ${JSON.stringify(names.sort())}`);
    ok(names.includes("big.bin"), "the copy's source is still there");
  });
  run();
}
