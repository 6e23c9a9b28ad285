// Driven by lifecycle.sh: it minimizes the window after "LIFECYCLE READY" and
// restores it after "LIFECYCLE PAUSED". Each move is seen twice by the scene
// (resign active + background, foreground + become active) and twice by the
// application's notifications: four statements, none deduplicated.
const { test, eq, run, waitFor, sleep } = CabinetTest;

window.audioEngine = {
  pauses: 0,
  resumes: 0,
  pauseAll() { this.pauses++; },
  resumeAll() { this.resumes++; },
};
const engine = window.audioEngine;

// Waits until no statement has arrived for `ms`.
async function quiet(ms) {
  let seen = -1;
  while (seen !== engine.pauses + engine.resumes) {
    seen = engine.pauses + engine.resumes;
    await sleep(ms);
  }
}

let pauses0 = 0, resumes0 = 0;

test("the window starts active and in front", async () => {
  await waitFor(() => document.hasFocus(), 15000, "the window's focus");
  await quiet(1000);
});

test("minimizing evaluates the pause statement four times", async () => {
  pauses0 = engine.pauses;
  resumes0 = engine.resumes;
  console.log("LIFECYCLE READY");
  await waitFor(() => engine.pauses - pauses0 >= 4, 15000, "four pauses");
  await quiet(1000);
  eq(engine.pauses - pauses0, 4, "pauses");
  eq(engine.resumes - resumes0, 0, "resumes");
});

test("restoring evaluates the resume statement four times", async () => {
  pauses0 = engine.pauses;
  resumes0 = engine.resumes;
  console.log("LIFECYCLE PAUSED");
  await waitFor(() => engine.resumes - resumes0 >= 4, 15000, "four resumes");
  await quiet(1000);
  eq(engine.resumes - resumes0, 4, "resumes");
  eq(engine.pauses - pauses0, 0, "pauses");
});

run();
