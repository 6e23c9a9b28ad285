// Loaded by frames that should have no bridge: reports what it has and what a
// forged post to the handler got, to the parent page.
(async function () {
  const report = { cabinet: typeof window.Cabinet, origin: self.origin };
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.cabinet;
  report.handler = !!handler;
  if (handler) {
    const forge = (body) => handler.postMessage(JSON.stringify(body)).then(
      (r) => `answered ${JSON.stringify(r)}`, (e) => `refused ${e && e.message}`);
    report.call = await forge({ secret: "guess", realm: "r1", type: "call", id: 1, service: "Probe",
      method: "emit", options: { event: "forged" } });
    report.noSecret = await forge({ realm: "r1", type: "call", id: 2, service: "Probe", method: "emit",
      options: { event: "forged" } });
    report.close = await forge({ secret: "", realm: "r1", type: "close" });
    report.garbage = await handler.postMessage({ not: "text" }).then(() => "answered", () => "refused");
  }
  parent.postMessage({ frameReport: report }, "*");
})();
