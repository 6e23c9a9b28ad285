// What a buggy or hostile game can send: every call is answered (never left
// hanging), with the error it should get, and the shell goes on serving.
const { test, eq, ok, run } = CabinetTest;
const Fs = Cabinet.services.Filesystem;
const D = { directory: "DOCUMENTS" };

// "resolved" or "rejected <code>", or a failure when no answer comes in time.
function outcome(promise, ms = 10000) {
  return Promise.race([
    promise.then(() => "resolved", (e) => `rejected ${e.code}`),
    new Promise((_, fail) => setTimeout(() => fail(new Error("no answer")), ms)),
  ]);
}

function nested(depth) {
  let value = 1;
  for (let i = 0; i < depth; i++) value = [value];
  return value;
}

test("options of the wrong type count as absent", async () => {
  const rows = [
    ["writeFile", { path: 7, ...D, data: "x", encoding: "utf8" }, "rejected OS-PLUG-FILE-0005"],
    ["writeFile", { path: "w.txt", ...D, data: { not: "text" } }, "rejected OS-PLUG-FILE-0005"],
    ["writeFile", { path: "w.txt", ...D, data: "x", encoding: 5 }, "rejected OS-PLUG-FILE-0005"],
    ["readFileInChunks", { path: "w.txt", ...D, chunkSize: "8" }, "rejected OS-PLUG-FILE-0005"],
    ["rename", { from: ["a"], to: "b", ...D }, "rejected OS-PLUG-FILE-0005"],
    ["stat", { path: null, ...D }, "rejected OS-PLUG-FILE-0005"],
    ["mkdir", { path: "m/n", ...D, recursive: "yes" }, "rejected OS-PLUG-FILE-0011"],
    // Absent: an absolute path, outside the app's folders (in Documents it would be missing).
    ["readFile", { path: "/nowhere/missing", directory: 12 }, "rejected OS-PLUG-FILE-0006"],
    ["downloadFile", { url: 42, path: "d.bin" }, "rejected undefined"],
  ];
  for (const [method, options, expected] of rows)
    eq(await outcome(Fs[method](options)), expected, `${method} ${JSON.stringify(options)}`);
});

test("texts that are no valid Unicode are refused, not left hanging", async () => {
  eq(await outcome(Fs.writeFile({ path: "s.txt", ...D, data: "a\ud800b", encoding: "utf8" })),
     "rejected undefined");
  eq(await outcome(Fs.stat({ path: "\udc00x", ...D })), "rejected undefined");
  eq(await outcome(Fs.stat({ path: "a\u0000b", ...D })), "rejected OS-PLUG-FILE-0006");
});

test("odd sizes, offsets and lengths are answered", async () => {
  await Fs.writeFile({ path: "ten.txt", ...D, data: "0123456789", encoding: "utf8" });
  const rows = [
    ["readFile", { path: "ten.txt", ...D, offset: 1e15 }],
    ["readFile", { path: "ten.txt", ...D, offset: -5, length: -7 }],
    ["readFile", { path: "ten.txt", ...D, encoding: "utf16", offset: 1, length: 3 }],
    ["readFile", { path: "ten.txt", ...D, length: 9007199254740991 }],
    ["readFileInChunks", { path: "ten.txt", ...D, chunkSize: -3 }],
    ["readFileInChunks", { path: "ten.txt", ...D, chunkSize: 0, encoding: "utf8" }],
    ["readFileInChunks", { path: "ten.txt", ...D, chunkSize: 9007199254740991 }],
    ["stat", { path: "x".repeat(10000), ...D }],
    ["mkdir", { path: "a/".repeat(3000), ...D, recursive: true }],
  ];
  for (const [method, options] of rows) {
    const result = await outcome(method === "readFileInChunks" ? Fs[method](options, () => {})
                                                              : Fs[method](options));
    ok(result === "resolved" || result.startsWith("rejected OS-PLUG-FILE-"),
       `${method} ${JSON.stringify(options).slice(0, 80)}: ${result}`);
  }
});

test("big and deep options are answered", async () => {
  const many = { path: "ten.txt", ...D };
  for (let i = 0; i < 100000; i++) many[`k${i}`] = i;
  eq(await outcome(Fs.stat(many)), "resolved");
  eq(await outcome(Fs.stat({ path: "ten.txt", ...D, deep: nested(5000) })), "resolved");
  const big = "b".repeat(32 << 20);
  eq(await outcome(Fs.writeFile({ path: "big.txt", ...D, data: big, encoding: "utf8" }), 60000),
     "resolved");
  eq((await Fs.stat({ path: "big.txt", ...D })).size, big.length);
});

test("the shell goes on serving", async () => {
  await Fs.writeFile({ path: "after.txt", ...D, data: "still here", encoding: "utf8" });
  eq((await Fs.readFile({ path: "after.txt", ...D, encoding: "utf8" })).data, "still here");
});

run();
