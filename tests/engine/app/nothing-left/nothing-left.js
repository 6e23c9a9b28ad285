// Plays a few seconds, long enough for the accessibility helpers to start,
// then window.close() ends the shell.
const { test, ok, run } = CabinetTest;

test("the game runs a few seconds", async () => {
  await new Promise((resolve) => setTimeout(resolve, 3000));
  ok(true);
});

run();
