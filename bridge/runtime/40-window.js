// window.close() of the game closes its window, however the page was reached.
if (isMainFrame) {
  const closeText = `${messageHead},"type":"close"}`;
  const ignore = () => {};
  window.close = function close() {
    whenSettled(postToHost(closeText), ignore, ignore);
  };
}
