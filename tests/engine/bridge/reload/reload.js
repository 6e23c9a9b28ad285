// First load: leave calls unanswered and reload. Second load: the old page's
// late answers must not reach this one, and the bridge works as before.
const { test, eq, ok, run, sleep } = CabinetTest;
const Probe = Cabinet.services.Probe;

if (!sessionStorage.getItem("reloaded")) {
  sessionStorage.setItem("reloaded", "1");
  Probe.later({ delayMs: 300 });
  Probe.textStream({ chunks: 64, chunkLength: 1 << 20 }, () => {});
  Probe.later({ delayMs: 50 }).then(() => location.reload());
} else {
  test("the new page starts clean and works", async () => {
    let stray = 0;
    Probe.addListener("progress", () => stray++);
    await sleep(600); // the old page's answer comes and must be dropped
    eq(await Probe.echo({ n: 1 }), { options: { n: 1 } });
    eq((await Probe.text({ length: 1 << 20 })).data.length, 1 << 20);
    const seen = [];
    await Probe.stream({ count: 2 }, (r) => seen.push(r));
    eq(seen.length, 3);
    eq(stray, 0);
  });
  run();
}
