// What the web player's tests and its benchmark share: a static file server for build/web (on a
// free port of the loopback interface), and Debian's Chromium driven by playwright-core.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');

const kRoot = path.resolve(__dirname, '../..');
const kWebDir = process.env.VORINTRO_WEB_DIR || path.join(kRoot, 'build/web');
// The browser: Debian's chromium, or the one VORINTRO_CHROMIUM names. Playwright downloads none.
const kChromium = process.env.VORINTRO_CHROMIUM || '/usr/bin/chromium';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Serves `dir` on 127.0.0.1, gzip'ing what the client accepts as a web server would (for the
// size that goes over the wire). `options.missing` lists file names answered with 404;
// `options.replace` maps file names to the bytes sent in their place. Resolves to { url, close,
// sent }.
function serve(dir = kWebDir, options = {}) {
  const missing = new Set(options.missing || []);
  const replace = options.replace || {};
  const sent = { bytes: 0 };
  // Long queries (a start value of 50,000 characters) are the page's to refuse, not the server's.
  const server = http.createServer({ maxHeaderSize: 1 << 20 }, (request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir + path.sep) || missing.has(path.basename(file))) {
      response.writeHead(404).end();
      return;
    }
    const read = Object.hasOwn(replace, path.basename(file))
        ? (done) => done(null, Buffer.from(replace[path.basename(file)]))
        : (done) => fs.readFile(file, done);
    read((error, body) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      const headers = {
        'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      };
      if (/\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
        body = zlib.gzipSync(body, { level: 9 });
        headers['Content-Encoding'] = 'gzip';
      }
      sent.bytes += body.length;
      response.writeHead(200, headers).end(body);
    });
  });
  const sockets = new Set();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        // Closes the open connections too: afterwards nothing answers on the port.
        close: () => new Promise((done) => {
          server.close(done);
          for (const socket of sockets) socket.destroy();
        }),
        sent,
      });
    });
  });
}

// Chromium, headless, allowed to start sound without a gesture (for autoplay=1), or with
// `autoplayPolicy` (Chromium's --autoplay-policy) in place of that.
async function launch(extraArgs = [], { autoplayPolicy = 'no-user-gesture-required' } = {}) {
  const { chromium } = require('playwright-core');
  return chromium.launch({
    executablePath: kChromium,
    headless: true,
    args: [`--autoplay-policy=${autoplayPolicy}`, '--no-sandbox', ...extraArgs],
  });
}

module.exports = { kRoot, kWebDir, kChromium, serve, launch };
