// Makes examples/wave_view.png, the README's picture of `kin view`: the
// bundled example exported with three events, shown at frame 15 in Debian's
// Chromium (headless, 1000x640, light theme) with the pointer on the right
// hand so that its name shows.
//
// Usage, from the top of the checkout after a build:
//   node examples/make_viewer_screenshot.mjs [build/kin]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const kin = path.resolve(process.argv[2] || 'build/kin');
const output = path.join(here, 'wave_view.png');
const frame = 15;
const hand = 7; // RightHand

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kin-screenshot-'));
try {
  const page = path.join(scratch, 'wave.html');
  execFileSync(kin, [
    'view', path.join(here, 'wave.bvh'), '-o', page, '-q',
    '--event', '8:raise:1', '--event', '15:wave:2', '--event', '24:lower:3',
  ], { stdio: 'inherit' });

  const context = await chromium.launchPersistentContext(path.join(scratch, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1000, height: 640 },
    deviceScaleFactor: 1,
    colorScheme: 'light',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const tab = await context.newPage();
  await tab.goto(`${pathToFileURL(page).href}#frame=${frame}`);
  await tab.waitForFunction(() => document.getElementById('kin-probe').textContent !== '');
  // The hand's place on the screen, from the probe and the camera the page
  // reports.
  const probe = JSON.parse(await tab.textContent('#kin-probe'));
  const view = JSON.parse(await tab.textContent('#kin-probe-view'));
  const [x, y, z] = probe.joints[hand];
  const m = view.matrix;
  const clip = [0, 1, 3].map((r) => m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r]);
  const c = view.canvas;
  await tab.mouse.move(
    c.left + ((clip[0] / clip[2] + 1) / 2) * c.width,
    c.top + ((1 - clip[1] / clip[2]) / 2) * c.height,
  );
  await tab.waitForTimeout(200);
  await tab.screenshot({ path: output });
  await context.close();
  console.log(`wrote ${path.relative(process.cwd(), output)}`);
} finally {
  fs.rmSync(scratch, { recursive: true, force: true });
}
