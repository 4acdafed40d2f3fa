// Bench of the web player in headless Chromium (Debian's, driven by playwright-core), on the
// page as `make web` lays it out in build/web, served over HTTP from this process.
//
//   scripts/bench-web.sh [runs]     (default 3; builds the player first)
//
// Prints:
// - the page's own files: their sizes as they are and compressed as a server sends them (gzip
//   at zlib's default level 6 on the fly; the .gz and .br copies that `make web` writes, for
//   servers that send those);
// - the tab's cost beside the floor, at 960 x 720 and at 3840 x 2160: whole runs of the player
//   (autoplay=1, a fixed start) and, taking turns with them in the same browser, of a reference
//   page with the same canvases (a hidden 320 x 200 one, drawn by whole factors with nearest
//   neighbour into a visible one that the browser scales to the 4:3 box) that only shows a
//   changing picture at the times the intro's picture changes (the recorder's distinct frames),
//   with no machine and no sound. For each: the run's length on the page's clock over the
//   emulated length; the CPU time Chromium's processes used meanwhile
//   (SystemInfo.getProcessInfo), the tab's renderer alone and all of them (browser, GPU, audio
//   and network services), each as a share of one core; and the main thread's task time
//   (Performance.getMetrics' TaskDuration) as a share of the run. Then the ratios of the
//   medians, player over reference;
// - the first frame after the click: from the click's event time to the animation frame on
//   which the page first shows a picture (an animation frame late at most, as that frame's
//   callbacks run in either order), over a few fresh page loads.
'use strict';

const { execFileSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const { kRoot, kWebDir, serve, launch } = require('../tests/web/harness.cjs');

const kStart = '12:34:56.78';
const kFirstFrameLoads = 7;
const kSizes = [[960, 720], [3840, 2160]];
const kRecorder = process.env.VORINTRO_CAPTURE || path.join(kRoot, 'build/release/vorintro-capture');
// The VGA's refresh in both of the intro's modes (a 25.175 MHz dot clock, 800 x 449 in all).
const kRefreshHz = 25175000 / (800 * 449);

function sizes() {
  const files = ['vorintro.js', 'vorintro.wasm', 'player.js', 'view.js', 'timeline.js',
                 'speaker-worklet.js', 'sw.js', 'index.html', 'player.css', 'timeline.css',
                 'manifest.webmanifest'];
  const rows = files.map((name) => {
    const body = fs.readFileSync(path.join(kWebDir, name));
    const copy = (ext) => fs.statSync(path.join(kWebDir, name + ext)).size;
    return { name, raw: body.length, gzip: zlib.gzipSync(body, { level: 6 }).length,
             gz: copy('.gz'), br: copy('.br') };
  });
  const cell = (v, width) => String(v).padStart(width);
  console.log('page files              bytes   gzip -6   .gz (-9)       .br');
  const line = (name, row) => console.log(`${name.padEnd(20)} ${cell(row.raw, 8)} ${cell(row.gzip, 9)}` +
                                          ` ${cell(row.gz, 10)} ${cell(row.br, 9)}`);
  for (const row of rows) line(row.name, row);
  const total = (list) => Object.fromEntries(['raw', 'gzip', 'gz', 'br'].map(
      (key) => [key, list.reduce((sum, row) => sum + row[key], 0)]));
  line('script + wasm', total(rows.filter((row) => row.name.startsWith('vorintro.'))));
  line('all text and wasm', total(rows));
}

// The emulated times (ms) at which the intro's picture changes: the recorder's frames, each
// compared with the one before it.
function pictureChanges() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vorintro-bench-'));
  try {
    const dir = path.join(scratch, 'frames');
    execFileSync(kRecorder, ['--start-time', kStart, '--frames', dir, '--quiet'],
                 { cwd: path.dirname(kRecorder) });
    const times = [];
    let last = null;
    for (const name of fs.readdirSync(dir).sort()) {
      const digest = crypto.createHash('sha1').update(fs.readFileSync(path.join(dir, name))).digest('hex');
      if (digest !== last) times.push(Number.parseInt(name, 10) / kRefreshHz * 1000);
      last = digest;
    }
    return times;
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

// The reference page: the player's canvases (its view.js, and the hidden #screen that holds the
// display's own pixels), its way of showing a picture at its time, a picture that changes at
// `times`, and nothing else. Its states are the player's.
function referencePage(times, lengthMs) {
  return `<!doctype html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
#stage { position: fixed; inset: 0; display: flex; align-items: center; justify-content: center; }
#view { display: block; }
</style></head><body data-state="loading"><main id="stage"><canvas id="view"></canvas></main>
<canvas id="screen" width="320" height="200" hidden></canvas>
<script src="view.js"></script><script>
'use strict';
const times = ${JSON.stringify(times)};
const screen = document.getElementById('screen');
const screenContext = screen.getContext('2d');
const view = createView(document.getElementById('view'), screen);
const ratio = window.devicePixelRatio || 1;
let w = Math.round(innerWidth * ratio), h = Math.round(innerHeight * ratio);
if (w * 3 <= h * 4) h = Math.max(1, Math.floor((w * 3 + 2) / 4)); else w = Math.max(1, Math.floor((h * 4 + 1) / 3));
view.layout({ width: w, height: h, cssWidth: w / ratio, cssHeight: h / ratio });
const pixels = new Uint32Array(320 * 200);
const image = new ImageData(new Uint8ClampedArray(pixels.buffer), 320, 200);
let next = 0, origin = 0;
function show(k) {
  for (let i = 0; i < pixels.length; i++) pixels[i] = 0xff000000 | ((i * 7 + k * 13) & 0xff) << 8 | (k & 0xff);
  screenContext.putImageData(image, 0, 0);
  view.show();
}
function plan() {
  if (next >= times.length) return;
  const wait = times[next] - (performance.now() - origin) - 8;
  const draw = () => requestAnimationFrame(() => {
    const now = performance.now() - origin + 8;
    const k = next;
    while (next < times.length && times[next] <= now) next++;
    if (next > k) show(next);
    plan();
  });
  if (wait > 0) setTimeout(draw, wait); else draw();
}
document.body.dataset.state = 'playing';
origin = performance.now();
plan();
setTimeout(() => { document.body.dataset.state = 'ended'; }, ${lengthMs});
</script></body></html>`;
}

// CPU seconds so far of each of Chromium's processes, by type.
async function cpuTimes(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  const byType = {};
  for (const p of processInfo) byType[p.type] = (byType[p.type] || 0) + p.cpuTime;
  return byType;
}

async function timedRun(browser, cdp, url, [width, height]) {
  const page = await browser.newPage({ viewport: { width, height } });
  await page.addInitScript(() => {
    window.__times = {};
    new MutationObserver(() => {
      const state = document.body.dataset.state;
      if (!(state in window.__times)) window.__times[state] = performance.now();
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state'] });
  });
  const session = await page.context().newCDPSession(page);
  await session.send('Performance.enable');
  const taskSeconds = async () => (await session.send('Performance.getMetrics')).metrics
      .find((metric) => metric.name === 'TaskDuration').value;
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'playing');
  const before = await cpuTimes(cdp);
  const taskBefore = await taskSeconds();
  await page.waitForFunction(() => document.body.dataset.state === 'ended', null,
                             { timeout: 60000, polling: 250 });
  const after = await cpuTimes(cdp);
  const taskAfter = await taskSeconds();
  const result = await page.evaluate(() => ({
    status: document.body.dataset.status ?? '-',
    emulated: window.vorintro ? window.vorintro.emulatedSeconds() : 0,
    wall: (window.__times.ended - window.__times.playing) / 1000,
  }));
  await page.close();
  const used = (type) => (after[type] || 0) - (before[type] || 0);
  const all = Object.keys(after).reduce((sum, type) => sum + used(type), 0);
  return { ...result, tab: used('renderer') / result.wall, all: all / result.wall,
           task: (taskAfter - taskBefore) / result.wall };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function costs(browser, cdp, server, reference, runs) {
  const percent = (v, width) => `${(100 * v).toFixed(1).padStart(width)} %`;
  for (const size of kSizes) {
    console.log(`\n${size[0]} x ${size[1]}  run  status  emulated s  wall s   length    tab CPU  all CPU  main thread`);
    const rows = { player: [], reference: [] };
    for (let i = 1; i <= runs; i++) {
      for (const kind of ['player', 'reference']) {
        const url = kind === 'player' ? `${server.url}index.html?start=${kStart}&autoplay=1`
                                      : `${reference.url}reference.html`;
        const r = await timedRun(browser, cdp, url, size);
        rows[kind].push(r);
        const length = kind === 'player' ? `${((r.wall / r.emulated - 1) * 100).toFixed(2)} %` : '';
        console.log(`${kind.padEnd(11)} ${String(i).padStart(3)}  ${r.status.padStart(6)}` +
                    `  ${(kind === 'player' ? r.emulated.toFixed(3) : '').padStart(10)}` +
                    `  ${r.wall.toFixed(3).padStart(6)}  ${length.padStart(8)}` +
                    `  ${percent(r.tab, 6)}  ${percent(r.all, 5)}  ${percent(r.task, 9)}`);
      }
    }
    const ratio = (key) => (median(rows.player.map((r) => r[key])) /
                            median(rows.reference.map((r) => r[key]))).toFixed(2);
    console.log(`player / reference (medians): tab CPU ${ratio('tab')}, all CPU ${ratio('all')},` +
                ` main thread ${ratio('task')}`);
  }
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
  const changes = pictureChanges();
  console.log(`\nthe intro's picture changes ${changes.length} times (the recorder's distinct frames)`);
  const referenceDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorintro-bench-'));
  fs.writeFileSync(path.join(referenceDir, 'reference.html'), referencePage(changes, 20031));
  fs.copyFileSync(path.join(kWebDir, 'view.js'), path.join(referenceDir, 'view.js'));
  const server = await serve();
  const reference = await serve(referenceDir);
  const browser = await launch();
  try {
    const cdp = await browser.newBrowserCDPSession();
    await costs(browser, cdp, server, reference, runs);
    const times = [];
    for (let i = 0; i < kFirstFrameLoads; i++) times.push(await firstFrame(browser, server.url));
    times.sort((a, b) => a - b);
    console.log(`\nfirst frame after the click, ${kFirstFrameLoads} loads: median ` +
                `${times[Math.floor(times.length / 2)].toFixed(1)} ms, ` +
                `min ${times[0].toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms`);
  } finally {
    await browser.close();
    await server.close();
    await reference.close();
    fs.rmSync(referenceDir, { recursive: true, force: true });
  }
}

if (require.main === module) {
  main().catch((error) => {
    console.error(`bench-web: ${error}`);
    process.exit(1);
  });
}
module.exports = { referencePage, pictureChanges };
