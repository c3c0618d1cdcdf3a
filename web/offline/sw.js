// The page's service worker: it keeps the page's files, so that the page opens and runs
// without the network once it has been visited, and answers from them first.
//
// The build writes the file list and the version, a digest of the files' contents, into
// this script: a rebuilt page with any file changed has a changed worker, which the browser
// installs in place of this one; it takes all the files afresh into a cache of its own,
// drops the copies of the versions before, and serves the open pages at once.
const version = '@MTX_PAGE_VERSION@';
const files = [@MTX_PAGE_FILES@];
const cacheName = `mtxsolve-${version}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName)
      .then((cache) => cache.addAll(files.map((file) => new Request(file, {cache: 'reload'}))))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith('mtxsolve-') &&
                                                          name !== cacheName)
                                        .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

// The page's own files from the cache (the page's address itself is index.html); anything
// else, and a file the cache lacks, from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(caches.open(cacheName).then(async (cache) => {
    const found = await cache.match(request, {ignoreSearch: true}) ||
                  (request.mode === 'navigate' ? await cache.match('index.html') : undefined);
    return found || fetch(request);
  }));
});
