const { test, eq, ok, run, waitFor, sleep } = CabinetTest;

let forgedEvents = 0;
Cabinet.services.Probe.addListener("forged", () => forgedEvents++);

function frameMessage(make, key) {
  return new Promise((resolve) => {
    const onMessage = (event) => {
      if (!event.data || !(key in event.data)) return;
      window.removeEventListener("message", onMessage);
      resolve(event.data[key]);
    };
    window.addEventListener("message", onMessage);
    const frame = document.createElement("iframe");
    make(frame);
    document.body.appendChild(frame);
  });
}

async function probeFrameSource() {
  return await (await fetch("probe-frame.js")).text();
}

function checkRefused(report) {
  eq(report.cabinet, "undefined", "no window.Cabinet");
  ok(report.handler, "the handler is reachable (so the secret matters)");
  for (const key of ["call", "noSecret", "close", "garbage"]) ok(/^refused/.test(report[key]), `${key}: ${report[key]}`);
}

test("a data: frame gets no runtime and its posts are refused", async () => {
  const source = await probeFrameSource();
  const report = await frameMessage((f) => {
    f.src = "data:text/html;charset=utf-8," + encodeURIComponent(`<script>${source}<\/script>`);
  }, "frameReport");
  eq(report.origin, "null");
  checkRefused(report);
});

test("an http frame from a loopback server gets no runtime and its posts are refused", async () => {
  const source = await probeFrameSource();
  const { url } = await Cabinet.services.Probe.serveHttp({ body: `<!doctype html><script>${source}<\/script>` });
  const report = await frameMessage((f) => { f.src = url; }, "frameReport");
  eq(report.origin, url.replace(/\/$/, ""));
  checkRefused(report);
});

test("a sandboxed frame of the app's own URL gets no runtime", async () => {
  const report = await frameMessage((f) => {
    f.setAttribute("sandbox", "allow-scripts");
    f.src = "sandboxed-frame.html";
  }, "frameReport");
  eq(report.origin, "null");
  checkRefused(report);
});

test("forged posts reached no service", async () => {
  await Cabinet.services.Probe.emit({ count: 1, event: "real" });
  await sleep(200);
  eq(forgedEvents, 0);
});

test("a same-origin frame has its own working runtime", async () => {
  const answer = await frameMessage((f) => { f.src = "same-origin-frame.html"; }, "sameOrigin");
  eq(answer, { options: { from: "frame" } });
  eq((await Cabinet.services.Probe.echo({ still: "main" })).options.still, "main");
});

test("the main frame does not leave the app for an http URL", async () => {
  const { url } = await Cabinet.services.Probe.serveHttp({ body: "<!doctype html><p>elsewhere</p>" });
  const before = location.href;
  location.href = url;
  await sleep(1500);
  eq(location.href, before);
  eq((await Cabinet.services.Probe.echo({ here: true })).options.here, true);
});

run();
