// The game's sound: a WebAudio graph behind window.audioEngine. The shell
// calls pauseAll() when the game leaves the foreground and resumeAll() when it
// returns; they suspend and resume the AudioContext itself.
(function () {
  const NOTES = [220, 277.18, 329.63, 440, 329.63, 277.18, 246.94, 329.63];
  const STEP_SECONDS = 0.24;
  const LOOKAHEAD_SECONDS = 0.3;

  class AudioEngine {
    constructor() {
      this.context = null;
      this.master = null;
      this.muted = false;
      this.nextStepTime = 0;
      this.step = 0;
      this.timer = null;
    }

    // Creates the context on first use (browsers allow it after a gesture).
    start() {
      if (this.context) return this.context.state === "suspended" ? this.context.resume() : undefined;
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return undefined;
      this.context = new Context();
      this.master = this.context.createGain();
      this.master.gain.value = this.muted ? 0 : 0.25;
      this.master.connect(this.context.destination);
      this.nextStepTime = this.context.currentTime + 0.05;
      // Schedules music against the context's clock, which stops while suspended.
      this.timer = setInterval(() => this.scheduleMusic(), 100);
      return undefined;
    }

    get state() {
      return this.context ? this.context.state : "off";
    }

    pauseAll() {
      return this.context ? this.context.suspend() : Promise.resolve();
    }

    resumeAll() {
      return this.context ? this.context.resume() : Promise.resolve();
    }

    toggleMute() {
      this.muted = !this.muted;
      if (this.master) this.master.gain.value = this.muted ? 0 : 0.25;
      return this.muted;
    }

    tone(frequency, start, duration, type, volume) {
      const oscillator = this.context.createOscillator();
      const gain = this.context.createGain();
      oscillator.type = type;
      oscillator.frequency.setValueAtTime(frequency, start);
      gain.gain.setValueAtTime(0.0001, start);
      gain.gain.exponentialRampToValueAtTime(volume, start + 0.01);
      gain.gain.exponentialRampToValueAtTime(0.0001, start + duration);
      oscillator.connect(gain).connect(this.master);
      oscillator.start(start);
      oscillator.stop(start + duration + 0.02);
      return oscillator;
    }

    scheduleMusic() {
      if (!this.context || this.context.state !== "running") return;
      const horizon = this.context.currentTime + LOOKAHEAD_SECONDS;
      if (this.nextStepTime < this.context.currentTime) this.nextStepTime = this.context.currentTime;
      while (this.nextStepTime < horizon) {
        const note = NOTES[this.step % NOTES.length];
        this.tone(note, this.nextStepTime, STEP_SECONDS * 0.9, "triangle", 0.12);
        if (this.step % 4 === 0) this.tone(note / 2, this.nextStepTime, STEP_SECONDS * 3, "sine", 0.15);
        this.nextStepTime += STEP_SECONDS;
        this.step++;
      }
    }

    // Short effects: "catch", "hit", "over".
    effect(name) {
      if (!this.context || this.context.state !== "running") return;
      const now = this.context.currentTime;
      if (name === "catch") {
        this.tone(880, now, 0.12, "square", 0.2);
        this.tone(1320, now + 0.06, 0.14, "square", 0.16);
      } else if (name === "hit") {
        const thud = this.tone(160, now, 0.35, "sawtooth", 0.35);
        thud.frequency.exponentialRampToValueAtTime(40, now + 0.35);
      } else if (name === "over") {
        [440, 349.23, 293.66, 220].forEach((f, i) => this.tone(f, now + i * 0.18, 0.3, "triangle", 0.25));
      }
    }
  }

  window.audioEngine = new AudioEngine();
})();
