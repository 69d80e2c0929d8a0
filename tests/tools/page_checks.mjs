// Works the controls of a page written by `kin view` in Debian's Chromium
// (headless, driven by playwright-core) and prints one JSON object on
// stdout with what the page showed, for browser_page_test.cpp to check.
//
// Usage: node page_checks.mjs --page PAGE.html --out DIR --check CHECK
//          [--size 800x600] [--scheme light|dark]
// CHECK is one of:
//   load   opens the page and lets it play: {"labels": [every text of
//          #frame-label, in order], "load": #kin-probe-load's JSON,
//          "rate": #rate's text, "rateTitle", "infoRate", "playing",
//          "status": [{"state", "status", "play", "disabled", "pressed"}:
//          the page's data-state, #load-status's text (null while hidden)
//          and the play button, each time one of them changed, from when
//          they were first there]}; then
//          opens it at #frame=0: "first" = {"firstProbe" and "state" (the
//          probe first written, and the page's data-state then), "probe",
//          "view" and "screenshot" (once every frame is read), "stage"}.
//   hover  at #frame=0, points at the joint farthest on screen from the
//          others, then changes the up axis without moving the pointer:
//          {"pointer": [x, y], "before": {"view", "tooltip"}, "after":
//          {...}, "up": [before, after], "reloadedUp": the up chosen after
//          the page is opened again}; a tooltip is {"hidden", "text",
//          "bone"}.
//   theme  at #frame=0, switches to the other theme: {"before": {"stage",
//          "view", "screenshot", "theme"}, "after": {...}, "reloaded": the
//          theme chosen after the page is opened again}.
//   panel  at #frame=0: {"panel": {left, top, width, height, open},
//          "view", "probe", "up"}.
//   clips  opens the page, then at #clip=Walk, then chooses the last clip
//          there: {"options": [the chooser's texts], "chooserHidden",
//          "first", "linked", "chosen"}, each {"name": #info-name's text,
//          "last": the slider's last frame, "selected": the chooser's
//          index, "hash"}.
//   turns  at #frame=0 and #frame=1 with the bones' axes shown, then
//          with them hidden: {"shown": [{"probe", "view", "screenshot"}
//          for frames 0, 1], "hidden": [... for 0, 1], "axesReloaded": the
//          switch after the page is opened again}.
// Every result also holds "errors" (console errors and page errors).
// DIR receives the browser's profile and the screenshots. Exits 2 when the
// browser cannot be started or the page never answers.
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

const pageUrl = pathToFileURL(path.resolve(argument('page'))).href;
const out = path.resolve(argument('out'));
const check = argument('check');
const [width, height] = argument('size', '800x600').split('x').map(Number);
const scheme = argument('scheme', 'light');

const profile = path.join(out, 'chromium-profile');
fs.mkdirSync(profile, { recursive: true });
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.KIN_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  viewport: { width, height },
  deviceScaleFactor: 1,
  colorScheme: scheme,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run'],
});

const result = { errors: [] };
const timeout = { timeout: 120000 };

async function open(hash) {
  const tab = await context.newPage();
  tab.on('console', (message) => {
    if (message.type() === 'error') result.errors.push(`console: ${message.text()}`);
  });
  tab.on('pageerror', (error) => result.errors.push(`page: ${error.message}`));
  // Notes every text of the frame label, and the page's state when the
  // probe is first written.
  await tab.addInitScript(() => {
    window.kinLabels = [];
    window.kinProbeState = null;
    window.kinFirstProbe = null;
    window.kinStatus = [];
    let lastLabel = null;
    let lastStatus = null;
    // The whole document is watched from the start: the page's script may
    // draw before DOMContentLoaded.
    new MutationObserver(() => {
      const label = document.getElementById('frame-label');
      if (label && label.textContent !== lastLabel) {
        lastLabel = label.textContent;
        window.kinLabels.push(lastLabel);
      }
      const status = document.getElementById('load-status');
      const play = document.getElementById('play');
      if (status && play) {
        const now = {
          state: document.documentElement.dataset.state || null,
          status: status.hidden ? null : status.textContent,
          play: play.textContent,
          disabled: play.disabled,
          pressed: play.getAttribute('aria-pressed'),
        };
        const text = JSON.stringify(now);
        if (text !== lastStatus) {
          lastStatus = text;
          window.kinStatus.push(now);
        }
      }
      const probe = document.getElementById('kin-probe');
      if (window.kinProbeState === null && probe && probe.textContent !== '') {
        window.kinProbeState = document.documentElement.dataset.state;
        window.kinFirstProbe = JSON.parse(probe.textContent);
      }
    }).observe(document, {
      childList: true,
      characterData: true,
      subtree: true,
      attributes: true,
    });
  });
  await tab.goto(pageUrl + hash);
  return tab;
}

async function probed(tab) {
  await tab.waitForFunction(
    () => document.getElementById('kin-probe-view').textContent !== '',
    null,
    timeout,
  );
  return {
    probe: JSON.parse(await tab.textContent('#kin-probe')),
    view: JSON.parse(await tab.textContent('#kin-probe-view')),
  };
}

// Two drawn frames: whatever the last change moved is on screen.
async function settle(tab) {
  await tab.evaluate(
    () =>
      new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))),
  );
}

async function tooltip(tab) {
  return tab.evaluate(() => {
    const tip = document.getElementById('tooltip');
    return {
      hidden: tip.hidden,
      text: tip.textContent,
      bone: tip.dataset.bone === undefined ? null : Number(tip.dataset.bone),
    };
  });
}

const stageColour = (tab) =>
  tab.evaluate(() =>
    getComputedStyle(document.documentElement).getPropertyValue('--stage').trim(),
  );

// A joint of `probe` at least 15 pixels on screen from the others, away
// from the canvas's edges and the panel: the one farthest from the joints'
// centre along the model's up axis `axis` (0, 1, 2: it moves most when
// the figure is turned over), else the one farthest on screen from the
// others.
async function loneJoint(tab, probe, view, axis) {
  const panel = await tab.evaluate(() => {
    const r = document.getElementById('panel').getBoundingClientRect();
    return [r.left, r.top, r.right, r.bottom];
  });
  const m = view.matrix;
  const c = view.canvas;
  const screen = probe.joints.map((p) => {
    if (p[0] === null) return null;
    const clip = [0, 1, 2, 3].map(
      (r) => m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r],
    );
    if (clip[3] <= 0) return null;
    const x = c.left + ((clip[0] / clip[3] + 1) / 2) * c.width;
    const y = c.top + ((1 - clip[1] / clip[3]) / 2) * c.height;
    if (x < c.left + 20 || y < c.top + 20 || x > c.left + c.width - 20 || y > c.top + c.height - 20) {
      return null;
    }
    if (x >= panel[0] - 20 && x <= panel[2] + 20 && y >= panel[1] - 20 && y <= panel[3] + 20) {
      return null;
    }
    return [x, y];
  });
  const placed = probe.joints.filter((p) => p[0] !== null);
  const centre = [0, 1, 2].map(
    (i) => placed.reduce((sum, p) => sum + p[i], 0) / Math.max(placed.length, 1),
  );
  let best = null;
  let bestScore = -1;
  let lone = null;
  let loneGap = -1;
  screen.forEach((s, k) => {
    if (!s) return;
    let gap = Infinity;
    screen.forEach((t, j) => {
      if (j !== k && t) gap = Math.min(gap, Math.hypot(t[0] - s[0], t[1] - s[1]));
    });
    if (gap > loneGap) {
      loneGap = gap;
      lone = s;
    }
    const p = probe.joints[k];
    const score = Math.abs(p[axis] - centre[axis]);
    if (gap >= 15 && score > bestScore) {
      bestScore = score;
      best = s;
    }
  });
  return best || lone;
}

try {
  if (check === 'load') {
    const tab = await open('');
    await tab.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, timeout);
    await tab.waitForTimeout(300); // some frames played
    result.load = JSON.parse(await tab.textContent('#kin-probe-load'));
    result.labels = await tab.evaluate(() => window.kinLabels.slice());
    result.rate = await tab.textContent('#rate');
    result.rateTitle = await tab.getAttribute('#rate', 'title');
    result.infoRate = await tab.textContent('#info-rate');
    result.playing = (await tab.getAttribute('#play', 'aria-pressed')) === 'true';
    result.status = await tab.evaluate(() => window.kinStatus.slice());
    await tab.close();

    const first = await open('#frame=0');
    await first.waitForFunction(
      () => document.documentElement.dataset.state === 'ready',
      null,
      timeout,
    );
    const { probe, view } = await probed(first);
    const screenshot = path.join(out, 'first.png');
    await first.screenshot({ path: screenshot });
    result.first = {
      probe,
      view,
      state: await first.evaluate(() => window.kinProbeState),
      firstProbe: await first.evaluate(() => window.kinFirstProbe),
      screenshot,
      stage: await stageColour(first),
    };
    await first.close();
  } else if (check === 'hover') {
    const tab = await open('#frame=0');
    await tab.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, timeout);
    const before = await probed(tab);
    const upBefore = await tab.inputValue('#up');
    const upAfter = upBefore === 'y' ? '-y' : 'y'; // turns the figure over
    const point = await loneJoint(tab, before.probe, before.view, 'xyz'.indexOf(upBefore.slice(-1)));
    if (!point) throw new Error('no joint to point at');
    result.pointer = point;
    await tab.mouse.move(point[0], point[1]);
    await settle(tab);
    result.before = { view: before.view, tooltip: await tooltip(tab) };
    await tab.evaluate(() => {
      document.getElementById('kin-probe-view').textContent = '';
    });
    await tab.selectOption('#up', upAfter);
    const after = await probed(tab);
    await settle(tab);
    result.after = { view: after.view, tooltip: await tooltip(tab) };
    result.up = [upBefore, upAfter];
    await tab.close();
    const again = await open('#frame=0');
    await probed(again);
    result.reloadedUp = await again.inputValue('#up');
    await again.close();
  } else if (check === 'theme') {
    const tab = await open('#frame=0');
    await tab.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, timeout);
    const before = await probed(tab);
    const shot = async (name) => {
      const file = path.join(out, name);
      await tab.screenshot({ path: file });
      return file;
    };
    result.before = {
      stage: await stageColour(tab),
      view: before.view,
      probe: before.probe,
      screenshot: await shot('before.png'),
      theme: await tab.inputValue('#theme'),
    };
    const other = scheme === 'dark' ? 'light' : 'dark';
    await tab.selectOption('#theme', other);
    await settle(tab);
    result.after = {
      stage: await stageColour(tab),
      view: before.view,
      probe: before.probe,
      screenshot: await shot('after.png'),
      theme: await tab.inputValue('#theme'),
    };
    result.panel = await tab.evaluate(() => {
      const r = document.getElementById('panel').getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    await tab.close();
    const again = await open('#frame=0');
    await probed(again);
    result.reloaded = await again.inputValue('#theme');
    result.reloadedStage = await stageColour(again);
    await again.close();
  } else if (check === 'panel') {
    const tab = await open('#frame=0');
    await tab.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, timeout);
    const { probe, view } = await probed(tab);
    result.panel = await tab.evaluate(() => {
      const panel = document.getElementById('panel');
      const r = panel.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height, open: panel.open };
    });
    result.probe = probe;
    result.view = view;
    result.up = await tab.inputValue('#up');
    await tab.close();
  } else if (check === 'clips') {
    const ready = (tab) =>
      tab.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, timeout);
    const shown = (tab) =>
      tab.evaluate(() => ({
        name: document.getElementById('info-name').textContent,
        last: Number(document.getElementById('frame-slider').max),
        selected: document.getElementById('clip').selectedIndex,
        hash: window.location.hash,
      }));
    const tab = await open('');
    await ready(tab);
    result.options = await tab.evaluate(() =>
      Array.from(document.querySelectorAll('#clip option'), (o) => o.textContent),
    );
    result.chooserHidden = await tab.evaluate(
      () => document.getElementById('clip-choice').hidden,
    );
    result.first = await shown(tab);
    await tab.close();
    const linked = await open('#clip=Walk');
    await ready(linked);
    result.linked = await shown(linked);
    const count = result.options.length;
    await Promise.all([
      linked.waitForEvent('load', timeout),
      linked.selectOption('#clip', String(count - 1)),
    ]);
    await ready(linked);
    result.chosen = await shown(linked);
    await linked.close();
  } else if (check === 'turns') {
    const shot = async (tab, frame, name) => {
      await tab.evaluate((n) => {
        document.getElementById('kin-probe').textContent = '';
        document.getElementById('kin-probe-view').textContent = '';
        window.location.hash = `frame=${n}`;
      }, frame);
      const { probe, view } = await probed(tab);
      await settle(tab);
      const screenshot = path.join(out, name);
      await tab.screenshot({ path: screenshot });
      return { probe, view, screenshot };
    };
    // Each shot changes the address, so that the page hears of it.
    const tab = await open('#frame=1');
    await tab.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, timeout);
    await probed(tab);
    result.shown = [await shot(tab, 0, 'shown-0.png'), await shot(tab, 1, 'shown-1.png')];
    await tab.uncheck('#axes');
    result.hidden = [await shot(tab, 0, 'hidden-0.png'), await shot(tab, 1, 'hidden-1.png')];
    await tab.close();
    const again = await open('#frame=0');
    await probed(again);
    result.axesReloaded = await again.isChecked('#axes');
    await again.close();
  } else {
    throw new Error(`unknown check '${check}'`);
  }
} catch (error) {
  process.stderr.write(`page_checks.mjs: ${error.stack || error}\n`);
  await context.close();
  process.exit(2);
}
await context.close();
process.stdout.write(JSON.stringify(result) + '\n');
