// Sound for the engine tests: a looping tone as a blob URL (whatever the
// app's origin, the media player takes blob URLs), and clock checks.
const Sound = {
  // A WAV of `seconds` of a 440 Hz tone, 8 kHz mono, 16 bit. By default
  // longer than any test may run: on a loaded machine the engine can leave a
  // looping element stuck at 0 after its loop point (paused false, clock
  // still), which no clock check here is about.
  toneUrl(seconds = 120) {
    const rate = 8000, count = rate * seconds;
    const view = new DataView(new ArrayBuffer(44 + count * 2));
    const text = (at, s) => { for (let i = 0; i < s.length; i++) view.setUint8(at + i, s.charCodeAt(i)); };
    text(0, "RIFF"); view.setUint32(4, 36 + count * 2, true); text(8, "WAVE");
    text(12, "fmt "); view.setUint32(16, 16, true); view.setUint16(20, 1, true);
    view.setUint16(22, 1, true); view.setUint32(24, rate, true); view.setUint32(28, rate * 2, true);
    view.setUint16(32, 2, true); view.setUint16(34, 16, true);
    text(36, "data"); view.setUint32(40, count * 2, true);
    for (let i = 0; i < count; i++)
      view.setInt16(44 + i * 2, Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / rate)), true);
    return URL.createObjectURL(new Blob([view.buffer], { type: "audio/wav" }));
  },
  // A looping <audio> of the tone, in the document unless `detached`.
  audio(detached = false) {
    const audio = new Audio(Sound.toneUrl());
    audio.loop = true;
    if (!detached) document.body.appendChild(audio);
    return audio;
  },
  // A context playing a quiet oscillator.
  context(Context = window.AudioContext) {
    const context = new Context();
    const oscillator = context.createOscillator();
    const gain = context.createGain();
    gain.gain.value = 0.05;
    oscillator.connect(gain).connect(context.destination);
    oscillator.start();
    return context;
  },
  // The promise's value; fails after `ms` (a refused start may never settle).
  within(promise, what, ms = 5000) {
    return Promise.race([promise, new Promise((_, reject) =>
      setTimeout(() => reject(new Error(`${what} did not settle`)), ms))]);
  },
  // Whether a clock moves within `ms`.
  async moves(read, ms = 800) {
    const before = read();
    await CabinetTest.sleep(ms);
    return read() > before;
  },
  // Waits until the clock moves; fails after `ms`.
  async waitMoving(read, what, ms = 10000) {
    const end = Date.now() + ms;
    while (!(await Sound.moves(read, 300))) {
      if (Date.now() > end) throw new Error(`${what} does not move`);
    }
  },
};
window.Sound = Sound;
