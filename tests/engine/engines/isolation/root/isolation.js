// The other side of cross-origin isolation: what another origin must send
// to be shown in the game's page.
const { test, eq, run } = CabinetTest;

const imageLoads = (src) =>
  new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve("load");
    image.onerror = () => resolve("error");
    image.src = src;
  });

// A frame that runs posts its query while it loads; a blocked one posts
// nothing and fires no load event in this engine, hence the time limit
// (long where the frame should run, so that only a blocked one waits it out).
// The load event does not shorten it: on a loaded machine the frame's message
// can come well after its load.
const frameRuns = (src, ms) =>
  new Promise((resolve) => {
    const frame = document.createElement("iframe");
    const timer = setTimeout(() => settle("blocked"), ms);
    const settle = (result) => {
      clearTimeout(timer);
      window.removeEventListener("message", onMessage);
      resolve(result);
    };
    const onMessage = (e) => {
      if (e.source === frame.contentWindow) settle(`ran ${e.data.thirdPartyFrame}`);
    };
    window.addEventListener("message", onMessage);
    frame.src = src;
    document.body.appendChild(frame);
  });

test("another origin's image loads only with Cross-Origin-Resource-Policy", async () => {
  eq(await imageLoads(`${thirdParty}/pixel.png`), "error", "without the header");
  eq(await imageLoads(`${thirdParty}/pixel.png?corp=1`), "load", "with it");
});

test("another origin's frame runs only with Cross-Origin-Embedder-Policy", async () => {
  eq(await frameRuns(`${thirdParty}/frame.html?coep=1`, 10000), "ran ?coep=1", "with both");
  eq(await frameRuns(`${thirdParty}/frame.html`, 1500), "blocked", "with neither header");
  eq(await frameRuns(`${thirdParty}/frame.html?corp=1`, 1500), "blocked", "with only the resource policy");
});

run();
