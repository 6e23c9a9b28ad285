// Calls whose options hold long strings: these travel beside the call's JSON
// text, and must arrive exactly as a short call's options would.
const { test, eq, ok, rejects, run } = CabinetTest;
const Probe = Cabinet.services.Probe;

function sumOfUtf8(text) {
  let sum = 0;
  for (const byte of new TextEncoder().encode(text)) sum += byte;
  return sum;
}

test("long strings of every size around the threshold arrive whole", async () => {
  for (const length of [16383, 16384, 16385, 1 << 20]) {
    const data = "x".repeat(length - 1) + "y";
    eq(await Probe.measure({ data }), { check: sumOfUtf8(data), length }, `length ${length}`);
  }
});

test("long strings keep their places among other options", async () => {
  const a = "a".repeat(20000), b = "b".repeat(30000);
  const options = { first: a, list: [1, { deep: b, n: 2 }, a], none: null, short: "s" };
  eq(await Probe.echo(options), { options });
  eq(options.first, a, "the page's own object is unchanged");
  eq(options.list[1].deep, b, "nested objects are unchanged");
});

test("text that JSON would escape survives beside the call", async () => {
  for (const unit of ["é😀ü", "\u0000\"\\\n", "\u2028\ud83d\ude00", "<\/script>"]) {
    const data = unit.repeat(Math.ceil(20000 / unit.length));
    const answer = await Probe.echo({ data });
    ok(answer.options.data === data, JSON.stringify(unit));
  }
});

test("a key named __proto__ stays a key", async () => {
  const options = JSON.parse(`{"__proto__": "${"p".repeat(20000)}"}`);
  const answer = await Probe.echo(options);
  eq(Object.keys(answer.options), ["__proto__"]);
  ok(Object.getOwnPropertyDescriptor(answer.options, "__proto__").value === options.__proto__);
});

test("objects that JSON writes its own way come out as JSON writes them", async () => {
  const long = "c".repeat(20000);
  class Box { constructor(s) { this.s = s; } }
  const options = { box: new Box(long), dated: { toJSON: () => long }, map: new Map([[1, long]]) };
  eq(await Probe.echo(options), { options: JSON.parse(JSON.stringify(options)) });
});

test("a lone surrogate is refused as before", async () => {
  await rejects(Probe.echo({ data: "\ud800".repeat(20000) }), { message: "The message was refused." });
});

test("an error answers a call sent beside its text", async () => {
  const message = "m".repeat(40000);
  await rejects(Probe.fail({ message, code: "LONG" }), { message, code: "LONG" });
});

test("a call with long strings arrives before the short call made after it", async () => {
  const pad = "z".repeat(8 << 20);
  const [first, second] = await Promise.all([Probe.arrival({ pad }), Probe.arrival({})]);
  ok(first.n < second.n, `arrived ${first.n} then ${second.n}`);
});

test("calls with long strings in flight each get their own answer", async () => {
  const answers = await Promise.all(Array.from({ length: 16 }, (_, i) =>
    Probe.measure({ data: String.fromCharCode(97 + i).repeat(100000 + i) })));
  answers.forEach((a, i) => eq(a, { check: (97 + i) * (100000 + i), length: 100000 + i }, `call ${i}`));
});

run();
