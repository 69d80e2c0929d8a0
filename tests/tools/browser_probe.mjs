// Opens a page written by `kin view` in Debian's Chromium (headless, driven
// by playwright-core) at several frames, and prints one JSON object on
// stdout:
//   {"frames": [{"frame": N, "probe": <#kin-probe's JSON>,
//                "view": <#kin-probe-view's JSON>, "screenshot": PATH}],
//    "stage": "#rrggbb", "panel": {left, top, width, height},
//    "errors": [text...], "requests": [url...]}
// "errors" holds every console error and uncaught page error; "requests"
// every URL the page asked for besides itself (all of them are refused).
//
// Usage: node browser_probe.mjs --page PAGE.html --frames 0,5,9
//          --out DIR [--size 800x600] [--scheme light|dark]
//   DIR receives the browser's profile (a fresh one) and the screenshots
//   frame-N.png. Exits 2 when the browser cannot be started or a frame is
//   never reported.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

function argument(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  if (at < 0 || at + 1 >= process.argv.length) {
    if (fallback === undefined) throw new Error(`--${name} is required`);
    return fallback;
  }
  return process.argv[at + 1];
}

const page = path.resolve(argument('page'));
const frames = argument('frames').split(',').map(Number);
const out = path.resolve(argument('out'));
const [width, height] = argument('size', '800x600').split('x').map(Number);
const scheme = argument('scheme', 'light');
const pageUrl = pathToFileURL(page).href;

const profile = path.join(out, 'chromium-profile');
fs.mkdirSync(profile, { recursive: true });
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.KIN_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  viewport: { width, height },
  deviceScaleFactor: 1,
  colorScheme: scheme,
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
});

const result = { frames: [], errors: [], requests: [] };
try {
  // Anything but the page itself is refused and noted: the page must need
  // nothing else.
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.split('#')[0] === pageUrl) return route.continue();
    result.requests.push(url);
    return route.abort();
  });
  for (const frame of frames) {
    const tab = await context.newPage();
    tab.on('console', (message) => {
      if (message.type() === 'error') result.errors.push(`console: ${message.text()}`);
    });
    tab.on('pageerror', (error) => result.errors.push(`page: ${error.message}`));
    await tab.goto(`${pageUrl}#frame=${frame}`);
    await tab.waitForFunction(
      () => document.getElementById('kin-probe').textContent !== '',
      null,
      { timeout: 60000 },
    );
    const probe = JSON.parse(await tab.textContent('#kin-probe'));
    const viewText = await tab.textContent('#kin-probe-view');
    const screenshot = path.join(out, `frame-${frame}.png`);
    await tab.screenshot({ path: screenshot });
    if (result.stage === undefined) {
      result.stage = await tab.evaluate(() =>
        getComputedStyle(document.documentElement).getPropertyValue('--stage').trim(),
      );
      result.panel = await tab.evaluate(() => {
        const r = document.getElementById('panel').getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height };
      });
    }
    result.frames.push({
      frame,
      probe,
      view: viewText === '' ? null : JSON.parse(viewText),
      screenshot,
    });
    await tab.close();
  }
} catch (error) {
  process.stderr.write(`browser_probe.mjs: ${error.stack || error}\n`);
  await context.close();
  process.exit(2);
}
await context.close();
process.stdout.write(JSON.stringify(result) + '\n');
