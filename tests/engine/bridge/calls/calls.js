const { test, eq, ok, rejects, run } = CabinetTest;
const Probe = Cabinet.services.Probe;

// "abc...z" repeated from `start`, as the probe makes it.
function letters(length, start = 0) {
  let s = "";
  for (let i = 0; i < length; i++) s += String.fromCharCode(97 + ((start + i) % 26));
  return s;
}
function checkLetters(text, length, start = 0) {
  eq(text.length, length, "length");
  for (const i of [0, 1, 25, 26, Math.floor(length / 2), length - 1]) {
    if (i < 0 || i >= length) continue;
    eq(text.charCodeAt(i), 97 + ((start + i) % 26), `char ${i}`);
  }
}

test("runtime shape", async () => {
  eq(Cabinet.platform, "linux");
  for (const m of ["echo", "empty", "fail", "emit", "text"]) eq(typeof Probe[m], "function", m);
  eq(typeof Probe.addListener, "function");
  eq(typeof Probe.removeAllListeners, "function");
  eq(typeof Cabinet.addListener, "function");
});

test("promise call answers its result", async () => {
  // Keys in sorted order: the native side keeps objects sorted by key.
  const options = { a: [1, { k: "v" }], b: true, n: -1.5, o: {}, s: "é😀\u0000\"\\", z: null };
  eq(await Probe.echo(options), { options });
  eq(await Probe.echo(), { options: {} });
});

test("empty answer resolves undefined", async () => {
  eq(await Probe.empty({}), undefined);
});

test("rejection carries message, code, data and cause", async () => {
  const e = await rejects(Probe.fail({ message: "Nope.", code: "E-1", data: { why: 1 }, withCause: true }),
    { message: "Nope.", code: "E-1", data: { why: 1 } });
  ok(e instanceof Error, "an Error");
  eq(e.cause, { code: 7, domain: "probe", message: "underlying failure" });
  const bare = await rejects(Probe.fail({}), { message: "The probe failed." });
  eq(bare.code, undefined, "no code");
  eq(bare.data, undefined, "no data");
  eq(bare.cause, undefined, "no cause");
});

test("options that are not an object are refused in the page", async () => {
  let threw = false;
  try { await Probe.echo([1]); } catch (e) { threw = e instanceof TypeError; }
  ok(threw, "TypeError");
});

test("callback stream: every answer in order, then the promise", async () => {
  const seen = [];
  const result = await Probe.stream({ count: 5 }, (r, e) => seen.push([r, e]));
  eq(result, undefined);
  eq(seen, [[{ index: 0 }, null], [{ index: 1 }, null], [{ index: 2 }, null], [{ index: 3 }, null],
    [{ index: 4 }, null], [{ count: 5, done: true }, null]]);
});

test("callback stream ending in an error", async () => {
  const seen = [];
  const e = await rejects(Probe.stream({ count: 2, failAtEnd: true }, (r, err) => seen.push([r, err && err.code])),
    { message: "The stream broke.", code: "STREAM_BROKE" });
  eq(seen, [[{ index: 0 }, null], [{ index: 1 }, null], [null, "STREAM_BROKE"]]);
  ok(e instanceof Error);
});

test("events reach listeners in order, before the answer sent after them", async () => {
  const got = [];
  const handle = Probe.addListener("progress", (p) => got.push(p.index));
  const other = Probe.addListener("other", () => got.push("wrong"));
  eq(await Probe.emit({ count: 4, payload: { x: 1 } }), { sent: 4 });
  eq(got, [0, 1, 2, 3]);
  handle.remove();
  await Probe.emit({ count: 1 });
  eq(got, [0, 1, 2, 3], "removed listener");
  other.remove();
});

test("removeAllListeners", async () => {
  let calls = 0;
  Probe.addListener("progress", () => calls++);
  Probe.addListener("progress", () => calls++);
  await Probe.emit({ count: 1 });
  eq(calls, 2);
  Probe.removeAllListeners();
  await Probe.emit({ count: 1 });
  eq(calls, 2);
});

test("64 calls in flight each get their own answer", async () => {
  const answers = await Promise.all(Array.from({ length: 64 }, (_, i) => Probe.echo({ i })));
  answers.forEach((a, i) => eq(a.options.i, i, `call ${i}`));
});

test("a thousand calls at once: each answered, reaching the shell in the order made", async () => {
  // More than the runtime lets wait at once: the rest wait in the page, in order.
  const arrivals = await Promise.all(Array.from({ length: 1000 }, () => Probe.arrival()));
  const out = arrivals.filter((a, i) => i > 0 && a.n !== arrivals[i - 1].n + 1).length;
  eq(out, 0, "calls out of order");
});

test("text answers around the long-string threshold and large", async () => {
  for (const length of [0, 1, 16383, 16384, 16385, 65536, 1 << 20, 16 << 20]) {
    const { data } = await Probe.text({ length });
    checkLetters(data, length);
  }
});

test("non-ASCII text survives the long-string route", async () => {
  const long = "é😀ü".repeat(100000);
  eq((await Probe.echo({ long })).options.long === long, true);
});

test("malformed UTF-8 from a service arrives repaired on both routes", async () => {
  for (const length of [100, 100000]) {
    const { data } = await Probe.badText({ length });
    eq(data.length, length, `length ${length}`);
    eq(data.charCodeAt(length / 2), 0xfffd, `replacement at ${length / 2}`);
    eq(data.charCodeAt(length / 2 + 1), 97 + ((length / 2 + 1) % 26));
  }
});

test("a long stream of large chunks arrives whole and in order", async () => {
  const chunkLength = 1 << 20;
  let index = 0;
  let done = false;
  await Probe.textStream({ chunks: 48, chunkLength }, (r) => {
    if (r.done) { done = true; return; }
    checkLetters(r.data, chunkLength, index * chunkLength);
    index++;
  });
  eq(index, 48);
  ok(done, "final answer");
});

test("calls from a listener and a stream interleave safely", async () => {
  const order = [];
  const handle = Probe.addListener("progress", (p) => order.push(`e${p.index}`));
  await Promise.all([
    Probe.stream({ count: 2 }, (r) => order.push(r.done ? "s-done" : `s${r.index}`)),
    Probe.emit({ count: 2 }),
  ]);
  handle.remove();
  eq(order, ["s0", "s1", "s-done", "e0", "e1"]);
});

run();
