// Reached by navigating within the app: the page's history has two entries,
// and window.close() (called by run()) must still end the shell with 0.
const { test, eq, run } = CabinetTest;

test("the runtime is fresh on the second page", async () => {
  eq(history.length, 2);
  eq(await Cabinet.services.Probe.echo({ page: 2 }), { options: { page: 2 } });
});

run();
