// Keeps the whole site in the browser's cache, so an installed game starts offline. The
// build stamps the version (a digest of the site's files): a new build replaces the cache.
"use strict";
const kCache = "tanqueta-@TQ_SITE_VERSION@";
const kFiles = [@TQ_SITE_FILES@];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles))
    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n !== kCache).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The cached copy first (the address's parameters do not name another file), else the network.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(event.request, {ignoreSearch: true}))
    .then((hit) => hit || fetch(event.request)));
});
