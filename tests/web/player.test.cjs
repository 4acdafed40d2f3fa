// The web player in a real browser: Debian's Chromium, driven by playwright-core, on the page as
// `make web` lays it out in build/web, served over HTTP. Run by `make test-web`.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { test, before, after, afterEach } = require('node:test');

const { kRoot, kWebDir, serve, launch } = require('./harness.cjs');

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

// A page on a server of its own, in a browser context of its own. `missing` and `replace` are
// the server's (see serve); `init` runs in the page before its scripts; `context` are the
// context's options.
async function openPlayer(query, { missing = [], replace = {}, init = null, context = {} } = {}) {
  const server = await serve(undefined, { missing, replace });
  const browserContext = await browser.newContext({ viewport: { width: 800, height: 600 }, ...context });
  const page = await browserContext.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  // Every state the page goes through, in order.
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
  });
  if (init) await page.addInitScript(init);
  opened.push(async () => {
    await browserContext.close();
    await server.close();
  });
  await page.goto(`${server.url}index.html${query}`);
  return { page, errors, server, context: browserContext };
}

// What the page shows a person at the end: the state, the status, the words, the console, the
// live region and where the focus is.
function endView(page) {
  return page.evaluate(() => ({
    state: document.body.dataset.state,
    status: document.body.dataset.status,
    words: document.getElementById('ended-text').textContent,
    console: document.getElementById('console').textContent,
    consoleShown: !document.getElementById('console').hidden,
    announced: document.getElementById('announce').textContent,
    focus: document.activeElement?.id ?? null,
    again: !document.getElementById('again').closest('[hidden]'),
  }));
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

test('a whole run plays in real time, ends with 0 and shows the recorder\'s frames and plays its sound',
     kTimeout, async () => {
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
    // The timeline bar shown once, during the credits' buzz: the machine stops for the run's
    // map and goes on where it stood, which nothing seen or heard may tell.
    await page.waitForFunction(() => window.vorintro.emulatedSeconds() > 1.5);
    await page.mouse.move(400, 300);
    await page.waitForFunction(() => document.querySelectorAll('#timeline .mark').length === 4);
    await waitForState(page, 'ended', 60000);
    const wallSeconds = (Date.now() - startedAt) / 1000;
    const result = await page.evaluate(() => ({
      states: window.__states,
      emulated: window.vorintro.emulatedSeconds(),
      captures: window.__captures.map((c) => `${c.n}:${c.width}x${c.height}`),
      sound: window.vorintro.sound(),
    }));
    const end = await endView(page);
    assert.equal(end.status, '0');
    assert.deepEqual(result.states, ['loading', 'ready', 'playing', 'ended']);
    assert.ok(end.again, 'the "play again" control is shown');
    assert.equal(end.words, 'The intro ended. (status 0)');
    assert.equal(end.announced, 'The intro ended. (status 0)');
    assert.equal(end.focus, 'again');
    // Paced by the wall clock: neither raced through nor held up.
    assert.ok(result.emulated > 19 && result.emulated < 21, `emulated ${result.emulated} s`);
    assert.ok(wallSeconds > result.emulated * 0.98 && wallSeconds < result.emulated + 5,
              `${wallSeconds} s on the wall clock for ${result.emulated} s emulated`);

    // Both modes were seen, and every frame seen is the recorder's.
    assert.ok(result.captures.some((c) => c.endsWith(':720x400')), result.captures.join(' '));
    assert.ok(result.captures.some((c) => c.endsWith(':320x200')), result.captures.join(' '));
    assert.ok(result.captures.length >= 20, result.captures.join(' '));
    assert.deepEqual(await compareCaptures(page, framesDir), []);

    // The credits' buzz went to the AudioWorklet (a secure context: localhost), within full
    // scale, and the worklet never ran dry.
    assert.equal(result.sound.output, 'AudioWorklet');
    assert.ok(result.sound.soundingBlocks >= 3, JSON.stringify(result.sound));
    assert.ok(result.sound.peak <= 1, JSON.stringify(result.sound));
    assert.equal(result.sound.underruns, 0, JSON.stringify(result.sound));
    // The silence after the credits' buzz let the output idle.
    assert.equal(result.sound.idle, true, JSON.stringify(result.sound));
    assert.deepEqual(player.errors, []);
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});

test('without an AudioWorklet the ScriptProcessorNode plays the sound', kTimeout, async () => {
  const { page, errors } = await openPlayer(`?start=${kStart}&autoplay=1`, {
    init: () => {
      delete window.AudioWorkletNode;
    },
  });
  await page.waitForFunction(() => window.vorintro.sound().blocks > 20);
  assert.equal((await page.evaluate(() => window.vorintro.sound())).output, 'ScriptProcessor');
  await page.keyboard.press('Escape');
  await waitForState(page, 'ended', 5000);
  assert.deepEqual(errors, []);
});

test('without the data file the page shows the intro\'s message and ends with 1', kTimeout, async () => {
  const player = await openPlayer(`?start=${kStart}&autoplay=1`, { missing: ['DAZAREVI.DAT'] });
  await waitForState(player.page, 'ended', 10000);
  const end = await endView(player.page);
  assert.equal(end.status, '1');
  assert.ok(end.consoleShown);
  assert.equal(end.console.trim(), kMissingMessage);
  assert.equal(end.words, 'The data file is missing. (status 1)');
  assert.equal(end.announced, `The data file is missing. (status 1) ${kMissingMessage}`);
  assert.equal(end.focus, 'again');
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
    const emulated = await page.evaluate(() => window.vorintro.emulatedSeconds());
    const end = await endView(page);
    assert.equal(end.status, '255', `round ${round}`);
    assert.equal(end.words, 'Stopped with Esc. (status 255)');
    assert.ok(emulated - pressedAt < 0.5, `round ${round}: ended ${emulated - pressedAt} s after Esc`);
    assert.ok(end.again);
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
  const end = await endView(page);
  assert.equal(end.status, '255');
  assert.equal(end.words, 'Stopped with Ctrl+Break. (status 255)');
});

test('Ctrl+C is the intro\'s only while a run plays; before and after it the browser\'s', kTimeout, async () => {
  const { page } = await openPlayer(`?start=${kStart}`);
  await waitForState(page, 'ready');
  // Whether the page kept the browser from its own work on the next Ctrl+C.
  const ctrlC = async () => {
    await page.evaluate(() => {
      const look = (event) => {
        if (event.key !== 'c') return;
        window.__taken = event.defaultPrevented;
        removeEventListener('keydown', look);
      };
      addEventListener('keydown', look);
    });
    await page.keyboard.press('Control+c');
    return page.evaluate(() => window.__taken);
  };
  assert.equal(await ctrlC(), false, 'before the run');
  await page.click('#start');
  await page.waitForFunction(() => window.vorintro.emulatedSeconds() > 0.5);
  assert.equal(await ctrlC(), true, 'during the run');
  await waitForState(page, 'ended', 5000);
  assert.equal((await endView(page)).words, 'Stopped with Ctrl+Break. (status 255)');
  assert.equal(await ctrlC(), false, 'after the run');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'ended');
});

test('start values: an empty one means now; a malformed one, a NUL and a long one give one line and 64',
     kTimeout, async () => {
  const long = '1'.repeat(50000);
  const cases = [
    { query: '25:00:00', line: 'start: expected HH:MM:SS or HH:MM:SS.ff, not 25:00:00\n' },
    { query: '12:34:56%00', line: 'start: expected HH:MM:SS or HH:MM:SS.ff, not 12:34:56\\x00\n' },
    { query: `12:34:56%00${long}`, line: null },
    { query: long, line: `start: expected HH:MM:SS or HH:MM:SS.ff, not ${long}\n` },
  ];
  for (const { query, line } of cases) {
    const { page } = await openPlayer(`?start=${query}&autoplay=1`);
    await waitForState(page, 'ended', 10000);
    const end = await endView(page);
    assert.equal(end.status, '64', query.slice(0, 40));
    if (line !== null) assert.equal(end.console, line);
    assert.equal(end.words, 'The intro could not start. (status 64)');
    // However long, the text stays inside the page: wrapped, scrolled where it must be.
    const box = await page.evaluate(() => {
      const element = document.getElementById('console');
      const rect = element.getBoundingClientRect();
      return { right: rect.right, bottom: rect.bottom, scroll: element.scrollWidth - element.clientWidth };
    });
    assert.ok(box.right <= 800 && box.bottom <= 600 && box.scroll <= 0, JSON.stringify(box));
  }

  const { page } = await openPlayer('?start=&autoplay=1');
  await page.waitForFunction(() => window.vorintro.emulatedSeconds() > 0.5);
  await page.keyboard.press('Escape');
  await waitForState(page, 'ended', 5000);
  assert.equal((await endView(page)).status, '255');
});

// Faults put into the page: each makes one call throw once, the first time it is made after
// window.__armed is set.
const kFaults = [
  {
    name: 'drawing a picture',
    init: () => {
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        if (window.__armed) {
          window.__armed = false;
          throw new Error('injected fault in putImageData');
        }
        return put.apply(this, args);
      };
    },
    query: `?start=${kStart}`,
    arm: 'during',
    detail: 'injected fault in putImageData',
    next: '255',
  },
  {
    name: 'writing the intro\'s message (inside the machine)',
    init: () => {
      const descriptor = Object.getOwnPropertyDescriptor(Node.prototype, 'textContent');
      Object.defineProperty(Node.prototype, 'textContent', {
        ...descriptor,
        set(value) {
          if (window.__armed && this.id === 'console' && value !== '') {
            window.__armed = false;
            throw new Error('injected fault in the console');
          }
          descriptor.set.call(this, value);
        },
      });
    },
    missing: ['DAZAREVI.DAT'],
    query: `?start=${kStart}`,
    arm: 'before',
    detail: 'injected fault in the console',
    next: '1',
  },
  {
    // The machine's sleeps (about 120 ms) set the only long timers while pictures change: the
    // exception goes through the WebAssembly that asked for the sleep.
    name: 'setting the machine\'s timer (inside the machine)',
    init: () => {
      const set = window.setTimeout;
      window.setTimeout = function (callback, ms, ...rest) {
        if (window.__armed && ms >= 100) {
          window.__armed = false;
          throw new Error('injected fault in setTimeout');
        }
        return set.call(this, callback, ms, ...rest);
      };
    },
    query: `?start=${kStart}`,
    arm: 'during',
    detail: 'injected fault in setTimeout',
    next: '255',
  },
];

for (const fault of kFaults) {
  test(`a fault in ${fault.name} ends the run as failed, and the player plays again`, kTimeout, async () => {
    const { page } = await openPlayer(fault.query, { init: fault.init, missing: fault.missing });
    await waitForState(page, 'ready');
    if (fault.arm === 'before') await page.evaluate(() => { window.__armed = true; });
    await page.click('#start');
    if (fault.arm === 'during') {
      await page.waitForFunction(() => window.vorintro.frameNumber() > 10);
      await page.evaluate(() => { window.__armed = true; });
    }
    await waitForState(page, 'ended', 10000);
    const failed = await endView(page);
    assert.equal(failed.status, '64');
    assert.equal(failed.words, 'The player failed. (status 64)');
    assert.ok(failed.console.includes(fault.detail), failed.console);
    assert.equal(failed.focus, 'again');

    // Twice: the first run after the failure, and one after that.
    for (const round of [1, 2]) {
      await page.click('#again');
      if (fault.next === '255') {
        await page.waitForFunction(() => window.vorintro.frameNumber() > 10);
        await page.keyboard.press('Escape');
      }
      await page.waitForFunction(() => document.body.dataset.state === 'ended' &&
                                       document.body.dataset.status !== undefined, null,
                                 { timeout: 10000 });
      const end = await endView(page);
      assert.equal(end.status, fault.next, `round ${round}: ${end.console}`);
      assert.ok(!end.console.includes('already running'), end.console);
    }
  });
}

test('autoplay=1 where sound waits for a gesture: the run plays, and the first click starts the sound',
     kTimeout, async () => {
  const strict = await launch([], { autoplayPolicy: 'document-user-activation-required' });
  const server = await serve();
  opened.push(async () => {
    await strict.close();
    await server.close();
  });
  const page = await strict.newPage();
  await page.addInitScript(() => {
    const Context = window.AudioContext;
    window.AudioContext = function (...args) {
      window.__context = new Context(...args);
      return window.__context;
    };
    window.AudioContext.prototype = Context.prototype;
  });
  await page.goto(`${server.url}index.html?start=${kStart}&autoplay=1`);
  await page.waitForFunction(() => window.vorintro.emulatedSeconds() > 0.5);
  assert.equal(await page.evaluate(() => window.__context.state), 'suspended');
  assert.equal((await page.evaluate(() => window.vorintro.sound())).blocks, 0);
  await page.mouse.click(10, 10);
  await page.waitForFunction(() => window.__context.state === 'running' && window.vorintro.sound().blocks > 0);
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'playing');
});

test('without JavaScript the page says that it needs it', kTimeout, async () => {
  const { page } = await openPlayer('', { context: { javaScriptEnabled: false } });
  assert.equal(await page.isVisible('#loading'), false);
  assert.match(await page.innerText('#stage'), /needs JavaScript/);
});

test('without WebAssembly, or with a damaged vorintro.wasm, the page says so in words', kTimeout, async () => {
  const wasm = fs.readFileSync(path.join(kWebDir, 'vorintro.wasm'));
  const damaged = Buffer.from(wasm);
  damaged.fill(0x55, 100, 400);
  const cases = [
    { options: { init: () => { delete window.WebAssembly; } }, words: /needs WebAssembly/ },
    { options: { replace: { 'vorintro.wasm': damaged } }, words: /vorintro\.wasm\) is damaged/,
      detail: /CompileError/ },
    { options: { missing: ['vorintro.wasm'] }, words: /could not be loaded/, detail: /HTTP 404/ },
  ];
  for (const { options, words, detail } of cases) {
    const { page } = await openPlayer(`?start=${kStart}&autoplay=1`, options);
    await waitForState(page, 'ended', 10000);
    const end = await endView(page);
    assert.equal(end.status, '64');
    assert.match(end.words, words);
    assert.match(end.announced, words);
    assert.doesNotMatch(end.words + end.console, /ASSERTIONS|Aborted/);
    if (detail) assert.match(end.console, detail);
    assert.equal(await page.isVisible('#loading'), false);
  }
});

test('the tab\'s icon is the intro\'s, the page describes itself, and it can be installed', kTimeout,
     async () => {
  const { page } = await openPlayer('');
  const head = await page.evaluate(async () => {
    const icon = document.querySelector('link[rel=icon]');
    const bitmap = await createImageBitmap(await (await fetch(icon.href)).blob());
    const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
    return {
      icon: `${bitmap.width}x${bitmap.height}`,
      description: document.querySelector('meta[name=description]')?.content ?? '',
      manifest,
      label: document.getElementById('view').getAttribute('aria-label'),
    };
  });
  assert.equal(head.icon, '32x32');
  assert.match(head.description, /intro/);
  assert.match(head.label, /intro/);
  assert.equal(head.manifest.theme_color, '#000000');
  assert.equal(head.manifest.background_color, '#000000');
  assert.deepEqual(head.manifest.icons.map((icon) => icon.sizes), ['192x192', '512x512']);
  // The icons are the generator's own.
  const assets = path.join(kRoot, 'build/release/vorintro-assets');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vorintro-web-'));
  try {
    execFileSync(assets, ['icon', '32', path.join(scratch, 'icon.png')]);
    assert.ok(fs.readFileSync(path.join(scratch, 'icon.png')).equals(
        fs.readFileSync(path.join(kWebDir, 'icon-32.png'))));
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});

test('once visited, the page plays with the network gone', kTimeout, async () => {
  const { page, server } = await openPlayer(`?start=${kStart}`);
  await waitForState(page, 'ready');
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve));
    }
  });
  await server.close();
  await page.reload();
  await waitForState(page, 'ready');
  await page.click('#start');
  await page.waitForFunction(() => window.vorintro.frameNumber() > 10);
  await page.keyboard.press('Escape');
  await waitForState(page, 'ended', 5000);
  assert.equal((await endView(page)).status, '255');
});

test('a new build\'s service worker replaces the kept copy', kTimeout, async () => {
  const replace = {};
  const { page } = await openPlayer('', { replace });
  const controlled = () => page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve));
    }
  });
  await controlled();
  const before = await page.evaluate(() => caches.keys());
  assert.equal(before.length, 1, before.join(' '));
  // The next build: the same worker under another name.
  const worker = fs.readFileSync(path.join(kWebDir, 'sw.js'), 'utf8');
  replace['sw.js'] = worker.replace(/const kBuild = '[^']*'/, "const kBuild = 'next-build'");
  await page.reload();
  await page.waitForFunction(async () => {
    const names = await caches.keys();
    return names.length === 1 && names[0] === 'vorintro-next-build';
  }, null, { timeout: 20000, polling: 200 });
});

test('the look: black in forced colours, large overlay text on a large screen, a button that stands out',
     kTimeout, async () => {
  const { page } = await openPlayer(`?start=${kStart}`, { context: { viewport: { width: 3840, height: 2160 } } });
  await waitForState(page, 'ready');
  await page.emulateMedia({ forcedColors: 'active' });
  const look = await page.evaluate(() => {
    const style = (id) => getComputedStyle(document.getElementById(id));
    return {
      stage: style('stage').backgroundColor,
      startFont: Number.parseFloat(style('start').fontSize),
    };
  });
  assert.equal(look.stage, 'rgb(0, 0, 0)');
  assert.ok(look.startFont >= 40, `${look.startFont}px`);
  await page.emulateMedia({ forcedColors: 'none' });
  // The fullscreen button's icon against its own background and against the black around it.
  const contrast = await page.evaluate(() => {
    const rgb = (text) => text.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
    const luminance = ([r, g, b]) => {
      const [R, G, B] = [r, g, b].map((v) => {
        const c = v / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * R + 0.7152 * G + 0.0722 * B;
    };
    const ratio = (a, b) => {
      const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
      return (hi + 0.05) / (lo + 0.05);
    };
    const button = getComputedStyle(document.getElementById('fullscreen'));
    return {
      icon: ratio(rgb(button.color), rgb(button.backgroundColor)),
      border: ratio(rgb(button.borderTopColor), [0, 0, 0]),
      opacity: Number(button.opacity),
    };
  });
  assert.ok(contrast.icon >= 3 && contrast.border >= 3 && contrast.opacity === 1, JSON.stringify(contrast));
});

test('make web wrote a .gz and a .br copy of each text and WebAssembly file', () => {
  for (const name of fs.readdirSync(kWebDir).filter((n) => /\.(html|js|css|webmanifest|wasm)$/.test(n))) {
    const content = fs.readFileSync(path.join(kWebDir, name));
    assert.ok(zlib.gunzipSync(fs.readFileSync(path.join(kWebDir, `${name}.gz`))).equals(content), name);
    assert.ok(zlib.brotliDecompressSync(fs.readFileSync(path.join(kWebDir, `${name}.br`))).equals(content),
              name);
  }
});

// The CRT look's canvas against the look's reference (vorintro-crt-reference, the recorder's
// frame through the processor's CrtLook) at its size: PSNR in dB over red, green and blue.
function crtPsnr(look, framesDir, scratch) {
  const name = fs.readdirSync(framesDir).find((n) => Number.parseInt(n, 10) === look.frame);
  assert.ok(name, `the recorder has no frame ${look.frame}`);
  const out = path.join(scratch, 'reference.rgb');
  execFileSync(kCrtReference, [path.join(framesDir, name), String(look.width), String(look.height),
                               out]);
  const want = fs.readFileSync(out);
  const got = Buffer.from(look.rows, 'base64');
  assert.equal(got.length, want.length / 3 * 4);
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

test('?look=crt shows the CRT look\'s reference picture and #screen the display\'s pixels; F9 ' +
     'and the button toggle it', kTimeout, async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vorintro-web-'));
  try {
    const framesDir = path.join(scratch, 'frames');
    execFileSync(kRecorder, ['--start-time', kStart, '--frames', framesDir, '--quiet'],
                 { cwd: path.dirname(kRecorder) });
    const player = await openPlayer(`?start=${kStart}&autoplay=1&look=crt`);
    const { page } = player;
    await page.waitForFunction(() => document.body.dataset.look === 'crt');
    await waitForState(page, 'playing');
    await captureFrames(page, 37);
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
    assert.deepEqual(await page.evaluate(() => [document.getElementById('crt').hidden,
                                                document.getElementById('view').hidden]),
                     [false, true]);
    // In the CRT look #screen still holds the display's own pixels.
    assert.deepEqual(await compareCaptures(page, framesDir), []);

    await page.keyboard.press('F9');
    await page.waitForFunction(() => document.body.dataset.look === 'sharp');
    assert.equal(await lookPixels(page), null);
    assert.deepEqual(await page.evaluate(() => [document.getElementById('crt').hidden,
                                                document.getElementById('view').hidden]),
                     [true, false]);
    await page.click('#look');
    await page.waitForFunction(() => document.body.dataset.look === 'crt');
    assert.equal(await page.evaluate(() => document.getElementById('look')
        .getAttribute('aria-pressed')), 'true');
    // Turned on again, the look shows the current picture at once.
    const again = await lookPixels(page);
    assert.ok(crtPsnr(again, framesDir, scratch) >= 35);
    assert.deepEqual(player.errors, []);
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});

test('without WebGL2 ?look=crt plays in the sharp look', kTimeout, async () => {
  const player = await openPlayer(`?start=${kStart}&autoplay=1&look=crt`, {
    init: () => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : get.call(this, kind, ...rest);
      };
    },
  });
  const { page } = player;
  await page.waitForFunction(() => window.vorintro?.emulatedSeconds() > 1);
  assert.equal(await page.evaluate(() => document.body.dataset.look), 'sharp');
  assert.equal(await page.evaluate(() => document.getElementById('view').hidden), false);
  await page.keyboard.press('F9');
  assert.equal(await page.evaluate(() => document.body.dataset.look), 'sharp');
  assert.equal(await page.evaluate(() => window.vorintro.lookPixels()), null);
  assert.deepEqual(player.errors, []);
});

// --- Seeking and the timeline ------------------------------------------------------------------

// The recorder's whole run of kStart, made once for the tests below: its frames' folder and each
// frame's number and time (ns, from the trace).
let recorded = null;
function recording() {
  if (recorded) return recorded;
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vorintro-web-'));
  const framesDir = path.join(scratch, 'frames');
  const trace = execFileSync(kRecorder, ['--start-time', kStart, '--frames', framesDir, '--trace',
                                         '-', '--quiet'],
                             { cwd: path.dirname(kRecorder), maxBuffer: 1 << 28 }).toString();
  const frames = trace.split('\n').filter((line) => line.includes('"ev":"frame"')).map((line) => {
    const event = JSON.parse(line);
    return { n: event.n, ns: Math.round(event.t * 1e9) };
  });
  recorded = { scratch, framesDir, frames };
  return recorded;
}
after(() => {
  if (recorded) fs.rmSync(recorded.scratch, { recursive: true, force: true });
});

// The recorder's frame for `seconds`: the first at or after it.
function frameFor(seconds) {
  const ns = Math.round(seconds * 1e9);
  return recording().frames.find((frame) => frame.ns >= ns).n;
}

// Keeps the first picture the page puts into #screen, and the frame number it shows, as
// window.__first.
function keepFirstPicture() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    if (this.canvas.id === 'screen' && !window.__first) {
      const first = { width: image.width, height: image.height, data: new Uint8ClampedArray(image.data) };
      window.__first = first;
      queueMicrotask(() => { first.n = window.vorintro.frameNumber(); });
    }
    return put.call(this, image, ...rest);
  };
}

// How the recorder's frame `n` and a picture of the page differ: null when they are the same
// byte for byte, else a line. `which`: "first" (window.__first) or "screen" (#screen now).
function pictureDiffers(page, n, which) {
  const png = fs.readFileSync(path.join(recording().framesDir, `${String(n).padStart(6, '0')}.png`));
  return page.evaluate(async ({ base64, which }) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }), {
      colorSpaceConversion: 'none',
      premultiplyAlpha: 'none',
    });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    canvas.getContext('2d').drawImage(bitmap, 0, 0);
    const want = canvas.getContext('2d').getImageData(0, 0, bitmap.width, bitmap.height).data;
    const screen = document.getElementById('screen');
    const got = which === 'first' ? window.__first
        : { width: screen.width, height: screen.height,
            data: screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data };
    if (got.width !== bitmap.width || got.height !== bitmap.height) {
      return `${got.width} x ${got.height}, the recorder's ${bitmap.width} x ${bitmap.height}`;
    }
    let wrong = 0;
    for (let i = 0; i < want.length; i++) wrong += want[i] !== got.data[i] ? 1 : 0;
    return wrong === 0 ? null : `${wrong} channel values differ`;
  }, { base64: png.toString('base64'), which });
}

// Waits until the paused page shows the recorder's frame for `seconds`, then compares them.
async function landsOn(page, seconds) {
  const n = frameFor(seconds);
  await page.waitForFunction((want) => window.vorintro.frameNumber() === want, n, { timeout: 10000 });
  assert.equal(await pictureDiffers(page, n, 'screen'), null, `frame ${n} for ${seconds} s`);
}

test('?t=12.5 opens at the recorder\'s frame for 12.5 s; the keys seek and step on its frames ' +
     'while paused; a copied link opens its moment', kTimeout, async () => {
  const { page, errors, server, context } = await openPlayer(`?start=${kStart}&t=12.5&autoplay=1`,
                                                             { init: keepFirstPicture });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  await page.waitForFunction(() => window.__first?.n !== undefined, null, { timeout: 20000 });
  assert.equal(await page.evaluate(() => window.__first.n), frameFor(12.5));
  assert.equal(await pictureDiffers(page, frameFor(12.5), 'first'), null);

  // Paused, seeks in a row add up from the moment asked for, and each lands on its frame.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.vorintro.position().paused);
  for (const key of ['Home', 'ArrowRight', 'ArrowRight', 'Shift+ArrowRight', 'Shift+ArrowRight',
                     'Shift+ArrowLeft']) {
    await page.keyboard.press(key);
  }
  await landsOn(page, 11);
  // "." and "," step one displayed frame (the starfield's frames all differ).
  const n = frameFor(11);
  await page.keyboard.press('.');
  await page.waitForFunction((want) => window.vorintro.frameNumber() === want, n + 1);
  assert.equal(await pictureDiffers(page, n + 1, 'screen'), null);
  await page.keyboard.press(',');
  await landsOn(page, 11);
  assert.ok(await page.evaluate(() => window.vorintro.position().paused), 'the pause stays');

  // The link says the run's start and this moment; opened, it shows this frame first.
  await page.mouse.move(400, 300);
  await page.click('#copy-link');
  await page.waitForFunction(() => document.getElementById('timeline-note').textContent !== '');
  const url = new URL(await page.evaluate(() => navigator.clipboard.readText()));
  assert.equal(url.searchParams.get('start'), kStart);
  assert.equal(frameFor(Number(url.searchParams.get('t'))), n, url.search);
  url.searchParams.set('autoplay', '1');
  const again = await context.newPage();
  await again.addInitScript(keepFirstPicture);
  await again.goto(url.toString());
  await again.waitForFunction(() => window.__first?.n !== undefined, null, { timeout: 20000 });
  assert.equal(await again.evaluate(() => window.__first.n), n);
  assert.equal(await pictureDiffers(again, n, 'first'), null);
  assert.deepEqual(errors, []);
});

test('the timeline bar: hidden and still while the run plays untouched; its slider, reached by ' +
     'Tab, says where it is, seeks by its arrows and when dragged; a seek past the end ends the run',
     kTimeout, async () => {
  const { page, errors } = await openPlayer(`?start=${kStart}&autoplay=1`);
  await page.waitForFunction(() => window.vorintro.frameNumber() > 0);
  // Untouched: no change in the bar while 70 frames go by.
  await page.evaluate(() => {
    window.__barChanges = 0;
    new MutationObserver((records) => { window.__barChanges += records.length; })
        .observe(document.getElementById('timeline'),
                 { subtree: true, attributes: true, childList: true, characterData: true });
    window.__from = window.vorintro.frameNumber();
  });
  await page.waitForFunction(() => window.vorintro.frameNumber() > window.__from + 70);
  assert.deepEqual(await page.evaluate(() => [window.__barChanges,
                                              getComputedStyle(document.getElementById('timeline')).opacity]),
                   [0, '0']);

  // Tab reaches the slider (the pause button before it) and shows the bar.
  const slider = page.getByRole('slider', { name: 'Position in the intro' });
  for (let i = 0; i < 6 && !(await slider.evaluate((e) => e === document.activeElement)); i++) {
    await page.keyboard.press('Tab');
  }
  assert.ok(await slider.evaluate((e) => e === document.activeElement), 'Tab reaches the slider');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('timeline')).opacity === '1');
  await page.keyboard.press('Space');
  await page.keyboard.press('Home');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await landsOn(page, 10);
  await page.waitForFunction(() => /^10\.0\d s, credits$/.test(
      document.getElementById('position').getAttribute('aria-valuetext')));
  assert.deepEqual(await page.$$eval('#timeline .mark', (all) => all.map((m) => m.dataset.scene)),
                   ['credits', 'starfield', 'logo', 'animation']);

  // Dragged to three quarters of its track: the moment of the last value it took, the logo's.
  await page.evaluate(() => {
    document.getElementById('position').addEventListener('input', (event) => {
      window.__dragged = Number(event.target.value);
    });
  });
  const box = await slider.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.75, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  const dragged = await page.evaluate(() => window.__dragged);
  assert.ok(dragged > 14 && dragged < 16, `dragged to ${dragged} s`);
  await landsOn(page, dragged);
  await page.waitForFunction(() => / s, logo$/.test(
      document.getElementById('position').getAttribute('aria-valuetext')));

  // End on the slider seeks past the end, still paused: the run ends as reaching it does.
  await slider.focus();
  await page.keyboard.press('End');
  await waitForState(page, 'ended', 10000);
  assert.equal((await endView(page)).words, 'The intro ended. (status 0)');
  // The screen the program left, the recorder's last picture.
  assert.equal(await pictureDiffers(page, recording().frames.length + 1, 'screen'), null);
  assert.deepEqual(errors, []);
});

test('a malformed t gives one line and 64', kTimeout, async () => {
  const { page } = await openPlayer('?t=soon&autoplay=1');
  await waitForState(page, 'ended', 10000);
  const end = await endView(page);
  assert.equal(end.status, '64');
  assert.equal(end.console, 't: expected a number of seconds, not soon\n');
});

test('the CRT look\'s WebGL context lost: the sharp picture meanwhile, the look again once it is back',
     kTimeout, async () => {
  const { page, errors } = await openPlayer(`?start=${kStart}&autoplay=1&look=crt`);
  // Once the first credit line stands.
  await page.waitForFunction(() => document.body.dataset.look === 'crt' &&
                                   window.vorintro.frameNumber() > 150, null, { timeout: 20000 });
  await page.evaluate(() => {
    window.__lose = document.getElementById('crt').getContext('webgl2').getExtension('WEBGL_lose_context');
    window.__lose.loseContext();
  });
  await page.waitForFunction(() => document.body.dataset.look === 'sharp');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('crt').hidden,
                                              document.getElementById('view').hidden]),
                   [true, false]);
  await page.evaluate(() => window.__lose.restoreContext());
  await page.waitForFunction(() => document.body.dataset.look === 'crt');
  // Drawn again at once: the picture's middle is lit (the credits' text), not black.
  const look = await page.evaluate(() => {
    const { width, height, rows } = window.vorintro.lookPixels();
    let lit = 0;
    for (let i = 0; i < rows.length; i += 4) lit += rows[i] + rows[i + 1] + rows[i + 2] > 60 ? 1 : 0;
    return { width, height, lit };
  });
  assert.ok(look.lit > 100, JSON.stringify(look));
  assert.deepEqual(errors, []);
});
