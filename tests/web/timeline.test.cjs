// The web player's timeline in Chromium: `?t=` opens at the recorder's frame for that moment, the
// slider seeks when dragged and when its keys are pressed (reached by Tab), the keys pause and
// step, and the link to a moment opens that moment. Run by `make test-web`.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after, afterEach } = require('node:test');

const { kRoot, serve, launch } = require('./harness.cjs');

const kStart = '12:00:00.00';
const kRecorder = process.env.VORINTRO_CAPTURE || path.join(kRoot, 'build/release/vorintro-capture');
const kTimeout = { timeout: 120000 };

let browser;
let frames;  // the recorder's run of the same start: its folder and each frame's time
const opened = [];
before(async () => {
  browser = await launch();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorintro-timeline-'));
  execFileSync(kRecorder, ['--frames', path.join(dir, 'frames'), '--trace',
                           path.join(dir, 'trace.jsonl'), '--start-time', kStart, '--quiet',
                           '--dir', path.join(kRoot, 'build/web')]);
  const times = new Map();
  for (const line of fs.readFileSync(path.join(dir, 'trace.jsonl'), 'utf8').split('\n')) {
    if (!line.includes('"ev":"frame"')) continue;
    const event = JSON.parse(line);
    times.set(event.n, event.t);
  }
  frames = { dir: path.join(dir, 'frames'), times, root: dir };
});
afterEach(async () => {
  for (const close of opened.splice(0)) await close();
});
after(async () => {
  await browser?.close();
  if (frames) fs.rmSync(frames.root, { recursive: true, force: true });
});

async function openPlayer(query) {
  const server = await serve();
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  opened.push(async () => {
    await context.close();
    await server.close();
  });
  await page.goto(`${server.url}index.html${query}`);
  return { page, errors, server };
}

// The number of the recorder's frame for `seconds`: the first at or after it.
function frameFor(seconds) {
  let best = null;
  for (const [n, t] of frames.times) {
    if (t >= seconds && (best === null || n < best)) best = n;
  }
  return best;
}

// Waits until the page shows frame `n` and holds it (paused), then compares #screen with the
// recorder's PNG of it: the number of pixels that differ.
async function differingPixels(page, n) {
  await page.waitForFunction((want) => window.vorintro.frameNumber() === want, n,
                             { timeout: 20000 });
  const png = fs.readFileSync(path.join(frames.dir, `${String(n).padStart(6, '0')}.png`));
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }), {
      colorSpaceConversion: 'none',
      premultiplyAlpha: 'none',
    });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const want = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const screen = document.getElementById('screen');
    if (screen.width !== bitmap.width || screen.height !== bitmap.height) return -1;
    const got = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    let wrong = 0;
    for (let i = 0; i < want.length; i += 4) {
      if (want[i] !== got[i] || want[i + 1] !== got[i + 1] || want[i + 2] !== got[i + 2]) wrong++;
    }
    return wrong;
  }, png.toString('base64'));
}

function waitForPlaying(page) {
  return page.waitForFunction(() => document.body.dataset.state === 'playing' &&
                                    window.vorintro.frameNumber() > 0, null, { timeout: 60000 });
}

test('?t=12.5 opens at the recorder\'s frame for 12.5 s, and a link to a moment opens it',
     kTimeout, async () => {
  const { page, errors } = await openPlayer(`?start=${kStart}&t=12.5&autoplay=1`);
  await waitForPlaying(page);
  await page.keyboard.press('Space');  // hold the picture
  const n = frameFor(12.5);
  await page.waitForFunction(() => window.vorintro.player()._vorintro_paused() === 1);
  // Paused after the first frame: the one for 12.5 s, or the few after it before the key.
  const shown = await page.evaluate(() => window.vorintro.frameNumber());
  assert.ok(shown >= n && shown < n + 70, `frame ${shown}, not near ${n}`);
  await page.keyboard.press('Home');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Shift+ArrowRight');
  await page.keyboard.press('Shift+ArrowRight');
  await page.keyboard.press('Shift+ArrowLeft');
  assert.equal(await differingPixels(page, frameFor(11)), 0);

  // The copied link says this moment and the run's start; opened, it shows the same frame.
  await page.mouse.move(400, 300);
  await page.click('#copy-link');
  await page.waitForFunction(() => document.getElementById('timeline-note').textContent !== '');
  const link = await page.evaluate(() => navigator.clipboard.readText());
  const url = new URL(link);
  assert.equal(url.searchParams.get('start'), kStart);
  const t = Number(url.searchParams.get('t'));
  assert.ok(Math.abs(t - frames.times.get(frameFor(11))) < 0.006, `t=${t}`);
  const again = await browser.newPage();
  opened.push(() => again.close());
  url.searchParams.set('autoplay', '1');
  await again.goto(url.toString());
  await waitForPlaying(again);
  await again.keyboard.press('Space');
  await again.keyboard.press('Home');
  await again.keyboard.press('Shift+ArrowRight');
  assert.equal(await differingPixels(again, frameFor(1)), 0);
  assert.deepEqual(errors, []);
});

test('the slider is reached by Tab, says where it is, seeks by its keys and when dragged',
     kTimeout, async () => {
  const { page, errors } = await openPlayer(`?start=${kStart}&autoplay=1`);
  await waitForPlaying(page);
  await page.keyboard.press('Space');
  await page.keyboard.press('Home');
  // Tab from the page's start reaches the slider (through the pause button before it).
  let focused = '';
  for (let i = 0; i < 6 && focused !== 'position'; i++) {
    await page.keyboard.press('Tab');
    focused = await page.evaluate(() => document.activeElement.id);
  }
  assert.equal(focused, 'position');
  const slider = page.locator('#position');
  assert.equal(await slider.evaluate((e) => e.type), 'range');  // the slider role
  assert.ok(await page.evaluate(() => document.getElementById('timeline').matches(':focus-within')));
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  assert.equal(await differingPixels(page, frameFor(10)), 0);
  await page.waitForFunction(() => /^10\.0\d s, credits$/.test(
      document.getElementById('position').getAttribute('aria-valuetext')));

  // While paused, "." and "," step one displayed frame (in the starfield, where each differs).
  await page.keyboard.press('Shift+ArrowRight');
  const n = frameFor(11);
  assert.equal(await differingPixels(page, n), 0);
  await page.keyboard.press('.');
  assert.equal(await differingPixels(page, n + 1), 0);
  await page.keyboard.press(',');
  assert.equal(await differingPixels(page, n), 0);

  // Dragged to three quarters of its track, it seeks there: 15 s of the 20.03 s run, the logo.
  const box = await slider.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.75, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  await page.waitForFunction(() => {
    const text = document.getElementById('position').getAttribute('aria-valuetext');
    return / s, logo$/.test(text);
  });
  const at = await page.evaluate(() => window.vorintro.player()._vorintro_position_seconds());
  assert.ok(at > 13 && at < 17, `at ${at} s`);
  // The marks stand where the scenes begin.
  const marks = await page.$$eval('#timeline .mark', (all) => all.map((m) => m.dataset.scene));
  assert.deepEqual(marks, ['credits', 'starfield', 'logo', 'animation']);

  // Resumed, the run plays on to its end.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.body.dataset.state === 'ended', null,
                             { timeout: 30000 });
  assert.equal(await page.evaluate(() => document.body.dataset.status), '0');
  assert.deepEqual(errors, []);
});

test('a malformed t is one line and status 64', kTimeout, async () => {
  const { page } = await openPlayer('?t=soon&autoplay=1');
  await page.waitForFunction(() => document.body.dataset.state === 'ended');
  assert.equal(await page.evaluate(() => document.body.dataset.status), '64');
  const text = await page.evaluate(() => document.getElementById('console').textContent);
  assert.equal(text, 't: expected a number of seconds, not soon\n');
});
