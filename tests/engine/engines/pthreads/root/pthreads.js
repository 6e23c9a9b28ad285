// An Emscripten -pthread program (sum.c, built beside this page) runs to its
// end: its pool of workers starts, main's threads run there and are joined.
// The program's own globals share this scope, so this page keeps to Module.
var Module = { printed: [], errors: [] };
Module.print = (text) => Module.printed.push(text);
Module.printErr = (text) => Module.errors.push(text);
Module.onAbort = (what) => Module.errors.push(`abort: ${what}`);

(() => {
  const { test, eq, waitFor } = CabinetTest;
  const { printed, errors } = Module;
  test("the pthreads program prints its sum", async () => {
    await waitFor(() => printed.length > 0 || errors.some((e) => e.startsWith("abort")), 20000,
                  "the program's output");
    eq(printed, ["sum 500000500000 from 4 threads off the main thread"], `printed (errors: ${errors.join(" | ")})`);
  });
  CabinetTest.run();
})();
