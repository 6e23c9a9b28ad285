// Answers hello.txt under its scope itself: a page it controls must have
// its fetches seen here, not answered around it.
self.addEventListener("install", () => self.skipWaiting());
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));
self.addEventListener("fetch", (event) => {
  if (new URL(event.request.url).pathname.endsWith("/hello.txt"))
    event.respondWith(new Response("from the worker\n", { headers: { "Content-Type": "text/plain" } }));
});
