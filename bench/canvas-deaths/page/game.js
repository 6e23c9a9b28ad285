// A plain 2D canvas game driven by the arrow keys: a ship, falling blocks,
// sprites drawn from small canvases made and dropped as the game goes. Every
// ten seconds it prints its frame rate and the keys it was given.
const screen = document.getElementById("screen");
const ctx = screen.getContext("2d");
const held = new Set();
let keys = 0;
addEventListener("keydown", (event) => {
  held.add(event.key);
  keys++;
});
addEventListener("keyup", (event) => held.delete(event.key));

const makeSprite = (hue) => {
  const sprite = document.createElement("canvas");
  sprite.width = sprite.height = 32;
  const g = sprite.getContext("2d");
  g.fillStyle = `hsl(${hue} 80% 55%)`;
  g.fillRect(0, 0, 32, 32);
  g.fillStyle = "#fff";
  g.fillRect(8, 8, 16, 16);
  return sprite;
};
let sprites = Array.from({ length: 8 }, (_, i) => makeSprite(i * 45));
const ship = { x: 480, y: 540 };
let blocks = [];
let frames = 0;
let tick = 0;
let last = performance.now();

function frame(now) {
  tick++;
  if (held.has("ArrowLeft")) ship.x = Math.max(0, ship.x - 6);
  if (held.has("ArrowRight")) ship.x = Math.min(928, ship.x + 6);
  if (held.has("ArrowUp")) ship.y = Math.max(0, ship.y - 6);
  if (held.has("ArrowDown")) ship.y = Math.min(568, ship.y + 6);
  if (tick % 3 === 0) blocks.push({ x: Math.random() * 940, y: -20, s: 2 + Math.random() * 4, h: tick % 360 });
  // New sprites now and then: their old textures are let go.
  if (tick % 30 === 0) sprites[tick % sprites.length] = makeSprite(tick % 360);
  ctx.fillStyle = "#102";
  ctx.fillRect(0, 0, 960, 600);
  for (const b of blocks) {
    b.y += b.s;
    ctx.fillStyle = `hsl(${b.h} 70% 50%)`;
    ctx.fillRect(b.x, b.y, 20, 20);
  }
  blocks = blocks.filter((b) => b.y < 620);
  for (let i = 0; i < 40; i++) ctx.drawImage(sprites[i % sprites.length], (i * 97 + tick) % 960, (i * 53) % 600);
  ctx.fillStyle = "#ff0";
  ctx.fillRect(ship.x, ship.y, 32, 32);
  frames++;
  if (now - last >= 10000) {
    console.log(`CANVAS-BENCH fps ${((frames * 1000) / (now - last)).toFixed(1)} keys ${keys}`);
    frames = 0;
    keys = 0;
    last = now;
  }
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
