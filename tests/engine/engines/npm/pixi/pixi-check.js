// PixiJS from npm: its Assets loader brings in a PNG, its WebGL renderer
// draws it as a sprite over the left half, and the pixels are read back.
const { test, eq, ok, run } = CabinetTest;

const near = (actual, expected, what) =>
  ok(actual.every((v, i) => Math.abs(v - expected[i]) <= 2), `${what}: got ${actual}, expected ${expected}`);

test("PixiJS loads a texture with Assets.load and draws it (WebGL)", async () => {
  const app = new PIXI.Application();
  await app.init({ width: 64, height: 64, preference: "webgl", background: 0x0000ff, antialias: false,
                   preserveDrawingBuffer: true });
  document.body.appendChild(app.canvas);
  eq(app.renderer.type, PIXI.RendererType.WEBGL, "the WebGL renderer");
  // Textures decoded by createImageBitmap in the loader's worker upload
  // black in this engine; decoding on the page avoids it.
  PIXI.Assets.setPreferences({ preferWorkers: false });
  const texture = await PIXI.Assets.load("sprite.png");
  eq([texture.width, texture.height], [8, 8], "the texture's size");
  const sprite = new PIXI.Sprite(texture);
  sprite.width = 32;
  sprite.height = 64;
  app.stage.addChild(sprite);
  app.renderer.render(app.stage);
  const gl = app.renderer.gl;
  const pixel = (x, y) => {
    const out = new Uint8Array(4);
    gl.readPixels(x, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
    return Array.from(out);
  };
  near(pixel(16, 32), [230, 40, 120, 255], "inside the sprite");
  near(pixel(48, 32), [0, 0, 255, 255], "the background");
  app.destroy(true);
});

run();
