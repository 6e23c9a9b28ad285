// What the app's own origin allows that games use for offline play and
// small state: a service worker, document.cookie and the Cache API.
const { test, eq, ok, waitFor, run } = CabinetTest;

test("a service worker registers, takes the page over and answers a fetch", async () => {
  ok("serviceWorker" in navigator, "navigator.serviceWorker");
  const registration = await navigator.serviceWorker.register("service-worker.js");
  eq(registration.scope, location.origin + "/", "scope");
  await navigator.serviceWorker.ready;
  await waitFor(() => navigator.serviceWorker.controller !== null, 10000, "the worker to control the page");
  eq(navigator.serviceWorker.controller.scriptURL, location.origin + "/service-worker.js");
  const answer = await fetch("from-service-worker");
  eq(answer.status, 200);
  eq(await answer.text(), "answered by the service worker");
  const passed = await fetch("level.txt");
  eq(await passed.text(), "level one\n", "a request the worker leaves to the server");
  eq(await registration.unregister(), true, "unregister");
});

test("document.cookie is set, read and removed", async () => {
  document.cookie = "level=3; path=/; SameSite=Lax";
  document.cookie = "name=ada%20l; path=/; max-age=3600";
  const cookies = () => Object.fromEntries(document.cookie.split("; ").filter(Boolean).map((c) => c.split("=")));
  eq(cookies(), { level: "3", name: "ada%20l" });
  document.cookie = "level=; path=/; max-age=0";
  eq(cookies(), { name: "ada%20l" }, "after removing one");
});

test("the Cache API stores, matches and deletes", async () => {
  const cache = await caches.open("game-assets-v1");
  await cache.put("saved.txt", new Response("kept in the cache", { headers: { "Content-Type": "text/plain" } }));
  await cache.add("level.txt");
  eq(await (await cache.match("saved.txt")).text(), "kept in the cache", "a response put");
  eq(await (await cache.match("level.txt")).text(), "level one\n", "a response fetched by add");
  eq((await cache.keys()).map((r) => new URL(r.url).pathname).sort(), ["/level.txt", "/saved.txt"]);
  eq(await caches.match("saved.txt").then((r) => r && r.status), 200, "caches.match across caches");
  eq(await caches.has("game-assets-v1"), true);
  eq(await caches.delete("game-assets-v1"), true);
  eq(await caches.has("game-assets-v1"), false, "after delete");
});

run();
