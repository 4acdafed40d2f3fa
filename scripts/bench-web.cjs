// Bench of the web player in headless Chromium (Debian's, driven by playwright-core), on the
// page as `make web` lays it out in build/web, served over HTTP from this process.
//
//   scripts/bench-web.sh [runs]     (default 3; builds the player first)
//
// Prints:
// - the page's own files: their sizes as they are and compressed as a server would send them
//   (gzip at zlib's default level 6; Brotli at its highest, for servers that keep files
//   precompressed);
// - for each whole run (autoplay=1, a fixed start): the run's length on the page's clock, from
//   the moment the page started the run to its end, over the machine's emulated length; and the
//   CPU time Chromium's processes used meanwhile (SystemInfo.getProcessInfo), the tab's renderer
//   alone and all of them (browser, GPU, audio and network services), each as a share of one core;
// - the first frame after the click: from the click's event time to the animation frame on
//   which the page first shows a picture (an animation frame late at most, as that frame's
//   callbacks run in either order), over a few fresh page loads.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const { kWebDir, serve, launch } = require('../tests/web/harness.cjs');

const kStart = '12:34:56.78';
const kFirstFrameLoads = 7;

function sizes() {
  const files = ['vorintro.js', 'vorintro.wasm', 'player.js', 'index.html', 'player.css'];
  const rows = files.map((name) => {
    const body = fs.readFileSync(path.join(kWebDir, name));
    return {
      name,
      raw: body.length,
      gzip: zlib.gzipSync(body, { level: 6 }).length,
      brotli: zlib.brotliCompressSync(body, {
        params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 },
      }).length,
    };
  });
  console.log('page files          bytes    gzip -6   brotli');
  const total = (list, key) => list.reduce((sum, row) => sum + row[key], 0);
  for (const row of rows) {
    console.log(`${row.name.padEnd(16)} ${String(row.raw).padStart(8)} ${String(row.gzip).padStart(10)}` +
                ` ${String(row.brotli).padStart(8)}`);
  }
  const code = rows.filter((row) => row.name.startsWith('vorintro.'));
  console.log(`script + wasm     ${String(total(code, 'raw')).padStart(8)} ` +
              `${String(total(code, 'gzip')).padStart(10)} ${String(total(code, 'brotli')).padStart(8)}`);
  console.log(`all page files    ${String(total(rows, 'raw')).padStart(8)} ` +
              `${String(total(rows, 'gzip')).padStart(10)} ${String(total(rows, 'brotli')).padStart(8)}`);
}

// CPU seconds so far of each of Chromium's processes, by type.
async function cpuTimes(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  const byType = {};
  for (const p of processInfo) byType[p.type] = (byType[p.type] || 0) + p.cpuTime;
  return byType;
}

async function timedRun(browser, cdp, url) {
  const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
  await page.addInitScript(() => {
    window.__times = {};
    new MutationObserver(() => {
      const state = document.body.dataset.state;
      if (!(state in window.__times)) window.__times[state] = performance.now();
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state'] });
  });
  await page.goto(`${url}index.html?start=${kStart}&autoplay=1`);
  await page.waitForFunction(() => document.body.dataset.state === 'playing');
  const before = await cpuTimes(cdp);
  await page.waitForFunction(() => document.body.dataset.state === 'ended', null,
                             { timeout: 60000, polling: 250 });
  const after = await cpuTimes(cdp);
  const result = await page.evaluate(() => ({
    status: document.body.dataset.status,
    emulated: window.vorintro.emulatedSeconds(),
    wall: (window.__times.ended - window.__times.playing) / 1000,
  }));
  await page.close();
  const used = (type) => (after[type] || 0) - (before[type] || 0);
  const all = Object.keys(after).reduce((sum, type) => sum + used(type), 0);
  return { ...result, renderer: used('renderer'), all };
}

async function firstFrame(browser, url) {
  const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
  await page.goto(`${url}index.html?start=${kStart}`);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  await page.evaluate(() => {
    window.__firstFrame = new Promise((resolve) => {
      document.getElementById('start').addEventListener('click', (event) => {
        const look = (now) => {
          if (window.vorintro.frameNumber() > 0) {
            resolve(now - event.timeStamp);
          } else {
            requestAnimationFrame(look);
          }
        };
        requestAnimationFrame(look);
      }, { capture: true });
    });
  });
  await page.click('#start');
  const ms = await page.evaluate(() => window.__firstFrame);
  await page.keyboard.press('Escape');
  await page.close();
  return ms;
}

async function main() {
  const runs = Number.parseInt(process.argv[2] || '3', 10);
  sizes();
  const server = await serve();
  const browser = await launch();
  try {
    const cdp = await browser.newBrowserCDPSession();
    console.log('\nrun  status  emulated s  wall s   length    tab CPU  all CPU');
    for (let i = 1; i <= runs; i++) {
      const r = await timedRun(browser, cdp, server.url);
      const ratio = (r.wall / r.emulated - 1) * 100;
      console.log(`${String(i).padStart(3)}  ${r.status.padStart(6)}  ${r.emulated.toFixed(3).padStart(10)}` +
                  `  ${r.wall.toFixed(3).padStart(6)}  ${(ratio >= 0 ? '+' : '') + ratio.toFixed(2)} %` +
                  `  ${(100 * r.renderer / r.wall).toFixed(1).padStart(6)} %` +
                  `  ${(100 * r.all / r.wall).toFixed(1).padStart(5)} %`);
    }
    const times = [];
    for (let i = 0; i < kFirstFrameLoads; i++) times.push(await firstFrame(browser, server.url));
    times.sort((a, b) => a - b);
    console.log(`\nfirst frame after the click, ${kFirstFrameLoads} loads: median ` +
                `${times[Math.floor(times.length / 2)].toFixed(1)} ms, ` +
                `min ${times[0].toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms`);
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((error) => {
  console.error(`bench-web: ${error}`);
  process.exit(1);
});
