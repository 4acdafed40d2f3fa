// The web player in a real browser: Debian's Chromium, driven by playwright-core, on the page as
// `make web` lays it out in build/web, served over HTTP. Run by `make test-web`.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after, afterEach } = require('node:test');

const { kRoot, serve, launch } = require('./harness.cjs');

const kStart = '12:34:56.78';
const kRecorder = process.env.VORINTRO_CAPTURE || path.join(kRoot, 'build/release/vorintro-capture');
const kCrtReference = process.env.VORINTRO_CRT_REFERENCE ||
    path.join(kRoot, 'build/release/vorintro-crt-reference');
// Each test ends as a failure, not a hang, when the page stops answering.
const kTimeout = { timeout: 120000 };
const kMissingMessage = 'Sorry, but you need to have DAZAREVI.DAT to run this intro.';

let browser;
const opened = [];  // what each test opened, closed after it however it ended
before(async () => {
  browser = await launch();
});
afterEach(async () => {
  for (const close of opened.splice(0)) await close();
});
after(async () => {
  await browser?.close();
});

// A page on a server of its own; `missing` names files the server does not have.
async function openPlayer(query, { missing = [] } = {}) {
  const server = await serve(undefined, { missing });
  const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  // Every state the page goes through, in order, and what the speaker sounded (the peak of each
  // audio block the page hands to Web Audio).
  await page.addInitScript(() => {
    window.__states = [];
    const note = (state) => {
      if (state && window.__states.at(-1) !== state) window.__states.push(state);
    };
    // A state can last less than one task (autoplay starts as soon as the page is ready): each
    // change's old value tells the state before it.
    new MutationObserver((records) => {
      for (const record of records) note(record.oldValue);
      note(document.body.dataset.state);
    }).observe(document, {
      subtree: true,
      attributes: true,
      attributeOldValue: true,
      attributeFilter: ['data-state'],
    });
    window.__soundBlocks = 0;
    window.__peak = 0;
    const create = AudioContext.prototype.createScriptProcessor;
    AudioContext.prototype.createScriptProcessor = function (...args) {
      const node = create.apply(this, args);
      let handler = null;
      Object.defineProperty(node, 'onaudioprocess', {
        set(h) {
          handler = h;
          node.addEventListener('audioprocess', (event) => {
            handler(event);
            const out = event.outputBuffer.getChannelData(0);
            let peak = 0;
            for (const v of out) peak = Math.max(peak, Math.abs(v));
            if (peak > 0.05) window.__soundBlocks++;
            window.__peak = Math.max(window.__peak, peak);
          });
        },
        get: () => handler,
      });
      return node;
    };
  });
  opened.push(async () => {
    await page.close();
    await server.close();
  });
  await page.goto(`${server.url}index.html${query}`);
  return { page, errors };
}

function waitForState(page, state, timeout = 60000) {
  return page.waitForFunction((s) => document.body.dataset.state === s, state, { timeout });
}

// Keeps the pixels of #screen with the number of the frame they show: the first picture shown at
// or after every `every` frames, looked at on each of the page's animation frames.
function captureFrames(page, every) {
  return page.evaluate((step) => {
    window.__captures = [];
    let next = 1;
    const screen = document.getElementById('screen');
    const context = screen.getContext('2d');
    const look = () => {
      const n = window.vorintro.frameNumber();
      if (n >= next) {
        const image = context.getImageData(0, 0, screen.width, screen.height);
        window.__captures.push({ n, width: image.width, height: image.height, data: image.data });
        next = n + step;
      }
      if (document.body.dataset.state === 'playing') requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }, every);
}

// Compares each capture with the PNG of its frame (decoded by the browser, without colour
// management); returns one line per capture that differs.
function compareCaptures(page, framesDir) {
  return page.evaluate(async (pngs) => {
    const differences = [];
    for (const capture of window.__captures) {
      const png = pngs[capture.n];
      if (!png) {
        differences.push(`frame ${capture.n}: the recorder has no such frame`);
        continue;
      }
      const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }), {
        colorSpaceConversion: 'none',
        premultiplyAlpha: 'none',
      });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      const want = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
      if (bitmap.width !== capture.width || bitmap.height !== capture.height) {
        differences.push(`frame ${capture.n}: ${capture.width} x ${capture.height}, ` +
                         `the recorder's ${bitmap.width} x ${bitmap.height}`);
        continue;
      }
      let wrong = 0, first = -1;
      for (let i = 0; i < want.length; i++) {
        if (want[i] !== capture.data[i]) {
          wrong++;
          if (first < 0) first = i >> 2;
        }
      }
      if (wrong > 0) {
        differences.push(`frame ${capture.n}: ${wrong} channel values differ, the first at pixel ` +
                         `(${first % capture.width}, ${Math.floor(first / capture.width)})`);
      }
    }
    return differences;
  }, Object.fromEntries(fs.readdirSync(framesDir).map((name) => [
    Number.parseInt(name, 10),
    fs.readFileSync(path.join(framesDir, name)).toString('base64'),
  ])));
}

test('a whole run plays in real time, ends with 0 and shows the recorder\'s frames', kTimeout, async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vorintro-web-'));
  try {
    const framesDir = path.join(scratch, 'frames');
    execFileSync(kRecorder, ['--start-time', kStart, '--frames', framesDir, '--quiet'],
                 { cwd: path.dirname(kRecorder) });

    const player = await openPlayer(`?start=${kStart}&autoplay=1`);
    const { page } = player;
    await waitForState(page, 'playing');
    const startedAt = Date.now();
    await captureFrames(page, 23);
    await waitForState(page, 'ended', 60000);
    const wallSeconds = (Date.now() - startedAt) / 1000;
    const result = await page.evaluate(() => ({
      status: document.body.dataset.status,
      states: window.__states,
      emulated: window.vorintro.emulatedSeconds(),
      captures: window.__captures.map((c) => `${c.n}:${c.width}x${c.height}`),
      soundBlocks: window.__soundBlocks,
      peak: window.__peak,
      again: !document.getElementById('again').closest('[hidden]'),
      ended: document.getElementById('ended-text').textContent,
    }));
    assert.equal(result.status, '0');
    assert.deepEqual(result.states, ['loading', 'ready', 'playing', 'ended']);
    assert.ok(result.again, 'the "play again" control is shown');
    assert.match(result.ended, /status 0\b/);
    // Paced by the wall clock: neither raced through nor held up.
    assert.ok(result.emulated > 19 && result.emulated < 21, `emulated ${result.emulated} s`);
    assert.ok(wallSeconds > result.emulated * 0.98 && wallSeconds < result.emulated + 5,
              `${wallSeconds} s on the wall clock for ${result.emulated} s emulated`);

    // Both modes were seen, and every frame seen is the recorder's.
    assert.ok(result.captures.some((c) => c.endsWith(':720x400')), result.captures.join(' '));
    assert.ok(result.captures.some((c) => c.endsWith(':320x200')), result.captures.join(' '));
    assert.ok(result.captures.length >= 20, result.captures.join(' '));
    assert.deepEqual(await compareCaptures(page, framesDir), []);

    // The credits' buzz reached Web Audio, within full scale.
    assert.ok(result.soundBlocks > 20, `${result.soundBlocks} sounding audio blocks`);
    assert.ok(result.peak <= 1, `peak ${result.peak}`);
    assert.deepEqual(player.errors, []);
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});

test('without the data file the page shows the intro\'s message and ends with 1', kTimeout, async () => {
  const player = await openPlayer(`?start=${kStart}&autoplay=1`, { missing: ['DAZAREVI.DAT'] });
  await waitForState(player.page, 'ended', 10000);
  const result = await player.page.evaluate(() => ({
    status: document.body.dataset.status,
    console: document.getElementById('console').textContent,
    visible: !document.getElementById('console').hidden,
  }));
  assert.equal(result.status, '1');
  assert.ok(result.visible);
  assert.equal(result.console.trim(), kMissingMessage);
});

test('the click starts a run; Esc ends it at once with 255; "play again" starts afresh', kTimeout, async () => {
       const player = await openPlayer(`?start=${kStart}`);
       const { page } = player;
       await waitForState(page, 'ready');
       assert.ok(await page.isVisible('#start'), 'the click-to-start overlay is shown');
       await page.waitForTimeout(300);
       assert.equal(await page.evaluate(() => window.vorintro.emulatedSeconds()), 0,
                    'nothing runs before the click');

       for (const round of [1, 2]) {
         await page.click(round === 1 ? '#start' : '#again');
         await waitForState(page, 'playing');
         await page.waitForFunction(() => window.vorintro.emulatedSeconds() > 1.0);
         const pressedAt = await page.evaluate(() => window.vorintro.emulatedSeconds());
         await page.keyboard.press('Escape');
         await waitForState(page, 'ended', 5000);
         const result = await page.evaluate(() => ({
           status: document.body.dataset.status,
           emulated: window.vorintro.emulatedSeconds(),
         }));
         assert.equal(result.status, '255', `round ${round}`);
         assert.ok(result.emulated - pressedAt < 0.5,
                   `round ${round}: ended ${result.emulated - pressedAt} s after Esc`);
         assert.ok(await page.isVisible('#again'));
       }
       assert.deepEqual(player.errors, []);
        });

test('F and the button toggle fullscreen; Ctrl+Break is the console\'s Ctrl-Break: status 255',
     kTimeout, async () => {
       const { page } = await openPlayer(`?start=${kStart}&autoplay=1`);
       await page.waitForFunction(() => window.vorintro.emulatedSeconds() > 0.5);
       const fullscreen = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
       await page.keyboard.press('f');
       await page.waitForFunction(() => document.fullscreenElement !== null);
       assert.equal(await fullscreen(), 'stage');
       await page.click('#fullscreen');
       await page.waitForFunction(() => document.fullscreenElement === null);
       assert.equal(await page.evaluate(() => document.body.dataset.state), 'playing');

       await page.keyboard.press('Control+Pause');
       await waitForState(page, 'ended', 5000);
       assert.equal(await page.evaluate(() => document.body.dataset.status), '255');
     });

test('a malformed start time gives one line and status 64', kTimeout, async () => {
  const player = await openPlayer('?start=25:00:00&autoplay=1');
  await waitForState(player.page, 'ended', 10000);
  const result = await player.page.evaluate(() => ({
    status: document.body.dataset.status,
    console: document.getElementById('console').textContent,
  }));
  assert.equal(result.status, '64');
  assert.equal(result.console, 'start: expected HH:MM:SS or HH:MM:SS.ff, not 25:00:00\n');
});

// The CRT look's canvas against the look's reference (vorintro-crt-reference, the recorder's
// frame through the processor's CrtLook) at its size: PSNR in dB over red, green and blue.
function crtPsnr(look, framesDir, scratch) {
  const png = path.join(framesDir, `${String(look.frame).padStart(6, '0')}.png`);
  const out = path.join(scratch, 'reference.rgb');
  execFileSync(kCrtReference, [png, String(look.width), String(look.height), out]);
  const want = fs.readFileSync(out);
  const got = Buffer.from(look.rows, 'base64');
  let sum = 0;
  for (let i = 0, j = 0; i < want.length; i += 3, j += 4) {
    for (let c = 0; c < 3; c++) sum += (want[i + c] - got[j + c]) ** 2;
  }
  const mse = sum / want.length;
  return mse === 0 ? 99 : 10 * Math.log10(255 * 255 / mse);
}

// The CRT look's pixels now, with the number of the frame they show.
function lookPixels(page) {
  return page.evaluate(() => {
    const look = window.vorintro.lookPixels();
    if (!look) return null;
    let text = '';
    for (let i = 0; i < look.rows.length; i += 0x8000) {
      text += String.fromCharCode(...look.rows.subarray(i, i + 0x8000));
    }
    return { width: look.width, height: look.height, frame: look.frame, rows: btoa(text) };
  });
}

test('?look=crt shows the CRT look\'s reference picture; F9 and the button toggle it', kTimeout,
     async () => {
       const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vorintro-web-'));
       try {
         const framesDir = path.join(scratch, 'frames');
         execFileSync(kRecorder, ['--start-time', kStart, '--frames', framesDir, '--quiet'],
                      { cwd: path.dirname(kRecorder) });
         const player = await openPlayer(`?start=${kStart}&autoplay=1&look=crt`);
         const { page } = player;
         await page.waitForFunction(() => document.body.dataset.look === 'crt');
         // The credits (text mode, a beam line a row), then the logo (mode 13h, two a row).
         const shots = [];
         for (const seconds of [3, 18.5]) {
           await page.waitForFunction((s) => window.vorintro.emulatedSeconds() > s, seconds,
                                      { timeout: 60000 });
           shots.push(await lookPixels(page));
         }
         for (const shot of shots) {
           assert.ok(shot, 'the CRT look is shown');
           assert.deepEqual([shot.width, shot.height], [800, 600]);
           const psnr = crtPsnr(shot, framesDir, scratch);
           assert.ok(psnr >= 35, `frame ${shot.frame}: ${psnr.toFixed(1)} dB`);
         }
         await page.keyboard.press('F9');
         await page.waitForFunction(() => document.body.dataset.look === 'sharp');
         assert.equal(await lookPixels(page), null);
         assert.equal(await page.evaluate(() => document.getElementById('view').hidden), false);
         await page.click('#look');
         await page.waitForFunction(() => document.body.dataset.look === 'crt');
         assert.equal(await page.evaluate(() => document.getElementById('look')
             .getAttribute('aria-pressed')), 'true');
         assert.deepEqual(player.errors, []);
       } finally {
         fs.rmSync(scratch, { recursive: true, force: true });
       }
     });

test('without WebGL2 ?look=crt plays in the sharp look', kTimeout, async () => {
  const server = await serve();
  const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
  opened.push(async () => {
    await page.close();
    await server.close();
  });
  await page.addInitScript(() => {
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === 'webgl2' ? null : get.call(this, kind, ...rest);
    };
  });
  await page.goto(`${server.url}?start=${kStart}&autoplay=1&look=crt`);
  await page.waitForFunction(() => window.vorintro?.emulatedSeconds() > 1);
  assert.equal(await page.evaluate(() => document.body.dataset.look), 'sharp');
  assert.equal(await page.evaluate(() => document.getElementById('view').hidden), false);
  await page.keyboard.press('F9');
  assert.equal(await page.evaluate(() => document.body.dataset.look), 'sharp');
});
