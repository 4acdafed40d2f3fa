// The web player's part of scripts/bench-look.sh: one whole run with each look in headless
// Chromium (Debian's, through playwright-core; software rendering, no GPU) at 960 x 720, and
// the CPU time that the tab's renderer and all of Chromium's processes used meanwhile
// (SystemInfo.getProcessInfo), each as a share of one core.
'use strict';

const { serve, launch } = require('../tests/web/harness.cjs');

async function cpuTimes(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  const byType = {};
  for (const p of processInfo) byType[p.type] = (byType[p.type] || 0) + p.cpuTime;
  return byType;
}

async function run(browser, cdp, url, look) {
  const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
  await page.goto(`${url}index.html?start=12:34:56.78&autoplay=1&look=${look}`);
  await page.waitForFunction(() => document.body.dataset.state === 'playing');
  const shown = await page.evaluate(() => document.body.dataset.look);
  const started = Date.now();
  const before = await cpuTimes(cdp);
  await page.waitForFunction(() => document.body.dataset.state === 'ended', null,
                             { timeout: 120000, polling: 250 });
  const after = await cpuTimes(cdp);
  const wall = (Date.now() - started) / 1000;
  await page.close();
  const used = (type) => (after[type] || 0) - (before[type] || 0);
  const all = Object.keys(after).reduce((sum, type) => sum + used(type), 0);
  return { shown, wall, renderer: used('renderer') / wall * 100, all: all / wall * 100 };
}

async function main() {
  const server = await serve();
  const browser = await launch();
  try {
    const cdp = await browser.newBrowserCDPSession();
    const results = {};
    for (const look of ['sharp', 'crt']) {
      const r = await run(browser, cdp, server.url, look);
      results[look] = r;
      console.log(`page, ${look.padEnd(5)}: shown ${r.shown}, ${r.wall.toFixed(2)} s wall, tab ` +
                  `${r.renderer.toFixed(1)} %, all of Chromium ${r.all.toFixed(1)} % of one core`);
    }
    console.log(`page: the CRT look takes ${(results.crt.all / results.sharp.all).toFixed(1)} ` +
                'times the sharp look\'s CPU (all of Chromium)');
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((error) => {
  console.error(`bench-look-web: ${error.message || error}`);
  process.exit(1);
});
