// Takes the page over at once and answers one address itself; every other
// request goes to the app's server.
self.addEventListener("install", () => self.skipWaiting());
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));
self.addEventListener("fetch", (event) => {
  if (new URL(event.request.url).pathname === "/from-service-worker") {
    event.respondWith(new Response("answered by the service worker",
                                   { headers: { "Content-Type": "text/plain" } }));
  }
});
