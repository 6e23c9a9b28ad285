// A tiny test harness for pages loaded by the real shell. Each case is an async
// function; the verdict goes to the console, which the shell prints on stdout.
(function () {
  const cases = [];
  const T = {
    keepOpen: false,
    test(name, fn) { cases.push({ name, fn }); },
    ok(cond, what) { if (!cond) throw new Error(what || "expected a true value"); },
    eq(actual, expected, what) {
      const a = JSON.stringify(actual), e = JSON.stringify(expected);
      if (a !== e) throw new Error(`${what ? what + ": " : ""}got ${a}, expected ${e}`);
    },
    // Awaits a rejection and checks the listed fields of the error.
    async rejects(promise, fields, what) {
      let error = null;
      try { await promise; } catch (e) { error = e; }
      if (!error) throw new Error(`${what ? what + ": " : ""}expected a rejection`);
      for (const [k, v] of Object.entries(fields || {})) {
        if (JSON.stringify(error[k]) !== JSON.stringify(v))
          throw new Error(`${what ? what + ": " : ""}error.${k} is ${JSON.stringify(error[k])}, expected ${JSON.stringify(v)}`);
      }
      return error;
    },
    sleep(ms) { return new Promise((r) => setTimeout(r, ms)); },
    async waitFor(cond, ms = 5000, what = "condition") {
      const end = Date.now() + ms;
      while (!(await cond())) {
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await T.sleep(20);
      }
    },
    async run() {
      let passed = 0, failed = 0;
      for (const c of cases) {
        try {
          await c.fn();
          passed++;
          console.log(`CABINET-TEST PASS ${c.name}`);
        } catch (e) {
          failed++;
          // The engine's stack leaves the message out, so print both.
          const why = e && e.message !== undefined ? `${e.message}\n${e.stack || ""}` : String(e);
          console.log(`CABINET-TEST FAIL ${c.name}: ${why}`);
        }
      }
      console.log(`CABINET-TEST DONE ${passed} passed, ${failed} failed`);
      if (!T.keepOpen) window.close();
    },
  };
  window.CabinetTest = T;
})();
