// Fetches what the page names and says what it got and whether it went over
// the network: the page's route does not run in workers.
self.onmessage = async (event) => {
  const url = new URL(event.data, self.location.href).href;
  const response = await fetch(url);
  const text = await response.text();
  postMessage({ status: response.status, text, fetched: performance.getEntriesByName(url).length });
};
