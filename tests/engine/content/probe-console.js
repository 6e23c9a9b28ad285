// The probe's console: each console.log line goes to the native side.
(() => {
  const log = console.log.bind(console);
  console.log = (...items) => {
    log(...items);
    window.webkit.messageHandlers.probeConsole.postMessage(items.map(String).join(" "));
  };
})();
