// A build laid out as engine exports lay out their compressed builds
// (Build/NAME.loader.js plain, the framework, code and data as .br or .gz),
// loaded the way their loaders load it.
const { test, eq, ok, run } = CabinetTest;

const kDataSize = 1 << 20;

// The bytes the build tool wrote into game.data: xorshift32 from seed 1.
function expectedData() {
  const out = new Uint8Array(kDataSize);
  let state = 1;
  for (let i = 0; i < kDataSize; ++i) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    out[i] = state & 0xff;
  }
  return out;
}
const expected = expectedData();

function checkData(buffer, what) {
  ok(buffer instanceof ArrayBuffer, `${what}: an ArrayBuffer`);
  const bytes = new Uint8Array(buffer);
  eq(bytes.length, kDataSize, `${what}: length`);
  const first = bytes.findIndex((b, i) => b !== expected[i]);
  eq(first, -1, `${what}: first differing byte`);
}

const encodings = ["br", "gz"];

test("each compressed file arrives decoded with its inner name's type", async () => {
  const types = [
    ["framework.js", "text/javascript; charset=utf-8"],
    ["wasm", "application/wasm"],
    ["data", "application/octet-stream"],
  ];
  for (const encoding of encodings) {
    for (const [kind, type] of types) {
      const path = `Build/game.${kind}.${encoding}`;
      const response = await fetch(path);
      eq(response.status, 200, path);
      eq(response.headers.get("content-type"), type, path);
      // Left for the engine to decode when it asked for the encoding, else
      // decoded before it left the server.
      const sent = response.headers.get("content-encoding");
      ok(sent === null || sent === { br: "br", gz: "gzip" }[encoding], `${path}: Content-Encoding ${sent}`);
      console.log(`compressed: ${path} came with Content-Encoding ${sent}`);
    }
    const framework = await (await fetch(`Build/game.framework.js.${encoding}`)).text();
    ok(framework.startsWith("// The framework of a build"), `framework.js.${encoding} as text: ${framework.slice(0, 40)}`);
  }
  const loader = await fetch("Build/game.loader.js");
  eq(loader.headers.get("content-type"), "text/javascript; charset=utf-8", "the plain loader");
  eq(typeof createGameInstance, "function", "the loader ran from its script tag");
});

for (const encoding of encodings) {
  test(`the loader starts the .${encoding} build: framework by script tag, streamed code, data`, async () => {
    const game = await createGameInstance({
      frameworkUrl: `Build/game.framework.js.${encoding}`,
      codeUrl: `Build/game.wasm.${encoding}`,
      dataUrl: `Build/game.data.${encoding}`,
    });
    eq(game.add(2, 40), 42, "the streamed code's add");
    checkData(game.data, `game.data.${encoding}`);
  });
}

test("XMLHttpRequest reads compressed data as an ArrayBuffer", async () => {
  for (const encoding of encodings) {
    const request = new XMLHttpRequest();
    request.open("GET", `Build/game.data.${encoding}`);
    request.responseType = "arraybuffer";
    await new Promise((resolve, reject) => {
      request.onload = resolve;
      request.onerror = () => reject(new Error(`XMLHttpRequest of game.data.${encoding} failed`));
      request.send();
    });
    eq(request.status, 200);
    checkData(request.response, `XMLHttpRequest game.data.${encoding}`);
  }
});

run();
