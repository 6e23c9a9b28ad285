// Star Catcher: move the basket with the arrow keys (or A/D) or the mouse,
// catch the falling stars, dodge the bombs. Three lives.
(function () {
  const canvas = document.getElementById("game");
  const g = canvas.getContext("2d", { alpha: false });
  const $ = (id) => document.getElementById(id);
  const audio = window.audioEngine;

  const state = {
    mode: "title", // "title" | "playing" | "paused" | "over"
    score: 0,
    best: 0,
    lives: 3,
    time: 0,
    spawnIn: 0,
    items: [],
    sparks: [],
    player: { x: 0.5, width: 110, speed: 900 },
    keys: new Set(),
    pointerX: null,
  };
  const backdrop = Array.from({ length: 90 }, () => ({
    x: Math.random(), y: Math.random(), r: Math.random() * 1.6 + 0.3, twinkle: Math.random() * 6,
  }));

  let width = 0, height = 0, sky = null;
  function resize() {
    const ratio = window.devicePixelRatio || 1;
    width = window.innerWidth;
    height = window.innerHeight;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    sky = g.createLinearGradient(0, 0, 0, height);
    sky.addColorStop(0, "#0b1026");
    sky.addColorStop(1, "#1d2951");
  }
  window.addEventListener("resize", resize);
  resize();

  // ---- game rules ----
  function reset() {
    state.score = 0;
    state.lives = 3;
    state.time = 0;
    state.spawnIn = 0.5;
    state.items = [];
    state.sparks = [];
    state.player.x = 0.5;
  }

  function difficulty() {
    return 1 + state.time / 40;
  }

  function spawn() {
    const bomb = Math.random() < Math.min(0.45, 0.2 + state.time / 200);
    state.items.push({
      kind: bomb ? "bomb" : "star",
      x: 0.05 + Math.random() * 0.9,
      y: -30,
      speed: (160 + Math.random() * 120) * difficulty(),
      spin: Math.random() * Math.PI,
    });
    state.spawnIn = (0.35 + Math.random() * 0.6) / difficulty();
  }

  function burst(x, y, color) {
    for (let i = 0; i < 14; i++) {
      const angle = Math.random() * Math.PI * 2, speed = 80 + Math.random() * 220;
      state.sparks.push({ x, y, vx: Math.cos(angle) * speed, vy: Math.sin(angle) * speed, life: 0.6, color });
    }
  }

  function update(dt) {
    state.time += dt;
    const p = state.player;
    let dx = 0;
    if (state.keys.has("ArrowLeft") || state.keys.has("a")) dx -= 1;
    if (state.keys.has("ArrowRight") || state.keys.has("d")) dx += 1;
    if (dx !== 0) {
      state.pointerX = null;
      p.x += (dx * p.speed * dt) / width;
    } else if (state.pointerX !== null) {
      const target = state.pointerX / width;
      p.x += (target - p.x) * Math.min(1, dt * 14);
    }
    const half = p.width / 2 / width;
    p.x = Math.max(half, Math.min(1 - half, p.x));

    state.spawnIn -= dt;
    if (state.spawnIn <= 0) spawn();

    const basketY = height - 60;
    for (const item of state.items) {
      item.y += item.speed * dt;
      item.spin += dt * 3;
      const px = p.x * width, ix = item.x * width;
      if (!item.done && item.y > basketY - 18 && item.y < basketY + 20 && Math.abs(ix - px) < p.width / 2 + 12) {
        item.done = true;
        if (item.kind === "star") {
          state.score++;
          audio.effect("catch");
          burst(ix, basketY - 10, "#ffd166");
        } else {
          state.lives--;
          audio.effect("hit");
          burst(ix, basketY - 10, "#ef476f");
          if (state.lives <= 0) return gameOver();
        }
      }
      if (item.y > height + 40) item.done = true;
    }
    state.items = state.items.filter((item) => !item.done);
    for (const s of state.sparks) {
      s.x += s.vx * dt;
      s.y += s.vy * dt;
      s.vy += 400 * dt;
      s.life -= dt;
    }
    state.sparks = state.sparks.filter((s) => s.life > 0);
  }

  async function gameOver() {
    state.mode = "over";
    audio.effect("over");
    const newBest = state.score > state.best;
    if (newBest) {
      state.best = state.score;
      window.bestScore.save(state.best);
    }
    showOverlay("Game over", `You caught ${state.score} star${state.score === 1 ? "" : "s"}.` +
      (newBest && state.score > 0 ? " New best!" : ""), "Play again");
  }

  // ---- drawing ----
  function drawStar(x, y, r, spin, color) {
    g.save();
    g.translate(x, y);
    g.rotate(spin);
    g.beginPath();
    for (let i = 0; i < 10; i++) {
      const radius = i % 2 === 0 ? r : r * 0.45, a = (i * Math.PI) / 5;
      g.lineTo(Math.sin(a) * radius, -Math.cos(a) * radius);
    }
    g.closePath();
    g.fillStyle = color;
    g.fill();
    g.restore();
  }

  function drawBomb(x, y, spin) {
    g.save();
    g.translate(x, y);
    g.fillStyle = "#2b2d42";
    g.strokeStyle = "#ef476f";
    g.lineWidth = 3;
    g.beginPath();
    g.arc(0, 0, 15, 0, Math.PI * 2);
    g.fill();
    g.stroke();
    g.rotate(spin);
    g.fillStyle = "#ffd166";
    g.fillRect(-3, -22, 6, 8);
    g.restore();
  }

  function draw(now) {
    g.fillStyle = sky;
    g.fillRect(0, 0, width, height);
    for (const s of backdrop) {
      g.globalAlpha = 0.4 + 0.4 * Math.sin(now / 700 + s.twinkle);
      g.fillStyle = "#f4f1de";
      g.fillRect(s.x * width, s.y * height, s.r, s.r);
    }
    g.globalAlpha = 1;

    for (const item of state.items) {
      if (item.kind === "star") drawStar(item.x * width, item.y, 16, item.spin, "#ffd166");
      else drawBomb(item.x * width, item.y, item.spin);
    }
    for (const s of state.sparks) {
      g.globalAlpha = Math.max(0, s.life / 0.6);
      g.fillStyle = s.color;
      g.fillRect(s.x - 2, s.y - 2, 4, 4);
    }
    g.globalAlpha = 1;

    const p = state.player, px = p.x * width, y = height - 60;
    g.fillStyle = "#06d6a0";
    g.beginPath();
    g.moveTo(px - p.width / 2, y - 14);
    g.lineTo(px + p.width / 2, y - 14);
    g.lineTo(px + p.width / 2 - 14, y + 16);
    g.lineTo(px - p.width / 2 + 14, y + 16);
    g.closePath();
    g.fill();
    g.fillStyle = "#118ab2";
    g.fillRect(px - p.width / 2, y - 18, p.width, 6);
  }

  // ---- heads-up display ----
  function updateHud() {
    $("score").textContent = `Score ${state.score}`;
    $("best").textContent = `Best ${state.best}`;
    $("lives").textContent = "\u2665".repeat(Math.max(0, state.lives));
    $("sound").textContent = audio.muted ? "sound muted" : `sound ${audio.state}`;
  }

  let frames = 0, fpsSince = performance.now();
  function countFrame(now) {
    frames++;
    if (now - fpsSince >= 500) {
      $("fps").textContent = `${Math.round((frames * 1000) / (now - fpsSince))} fps`;
      frames = 0;
      fpsSince = now;
    }
  }

  // ---- overlay and buttons ----
  const share = window.Cabinet && window.Cabinet.services && window.Cabinet.services.Share;
  $("share").hidden = !share;

  function showOverlay(title, text, button) {
    $("overlay-title").textContent = title;
    $("overlay-text").textContent = text;
    $("play").textContent = button;
    $("overlay").classList.remove("hidden");
    $("play").focus();
  }

  function play() {
    audio.start();
    if (state.mode !== "paused") reset();
    state.mode = "playing";
    $("overlay").classList.add("hidden");
  }

  function pause() {
    if (state.mode !== "playing") return;
    state.mode = "paused";
    state.keys.clear();
    showOverlay("Paused", `Score ${state.score}`, "Resume");
  }

  $("play").addEventListener("click", play);
  $("share").addEventListener("click", async () => {
    const score = state.mode === "title" ? state.best : state.score;
    try {
      await share.share({ title: "Star Catcher", text: `I caught ${score} stars in Star Catcher!` });
    } catch (e) {
      console.log(`Star Catcher: sharing failed: ${e.message}`);
    }
  });

  window.addEventListener("keydown", (e) => {
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (key === "p" || key === "Escape") {
      if (state.mode === "playing") pause();
      else if (state.mode === "paused") play();
      return;
    }
    if (key === "m") {
      audio.toggleMute();
      return;
    }
    if ((key === " " || key === "Enter") && state.mode !== "playing") {
      e.preventDefault();
      play();
      return;
    }
    state.keys.add(key);
  });
  window.addEventListener("keyup", (e) => state.keys.delete(e.key.length === 1 ? e.key.toLowerCase() : e.key));
  canvas.addEventListener("pointermove", (e) => { state.pointerX = e.clientX; });
  canvas.addEventListener("pointerdown", (e) => {
    state.pointerX = e.clientX;
    audio.start();
  });
  window.addEventListener("blur", pause);

  // ---- deep links (starcatcher://...), from the desktop or a second launch ----
  if (window.Cabinet) {
    window.Cabinet.addListener("appUrlOpen", ({ url }) => {
      console.log(`Star Catcher: opened ${url}`);
      if (state.mode !== "playing") $("overlay-text").textContent = `Opened from ${url}`;
    });
  }

  // ---- main loop ----
  let last = performance.now();
  function frame(now) {
    const dt = Math.min(0.05, (now - last) / 1000);
    last = now;
    if (state.mode === "playing") update(dt);
    draw(now);
    updateHud();
    countFrame(now);
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);

  window.bestScore.load().then((best) => {
    state.best = Math.max(state.best, best);
  });
})();
