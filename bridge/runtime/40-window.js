// window.close() of the game closes its window, however the page was reached.
if (isMainFrame) {
  window.close = function close() {
    postToHost(jsonStringify({ secret, realm, type: "close" })).catch(() => {});
  };
}
