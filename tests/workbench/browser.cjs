'use strict';
// What the report page checks share: finding Chromium, opening a report
// page with its problems recorded, and collecting failed checks.
const fs = require('fs');
const path = require('path');

function onPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (e) {
        // not here
      }
    }
  }
  return null;
}

// Chromium on PATH; without one, says what goes unchecked and exits with
// 77 (skipped).
function chromiumOrSkip(what) {
  const executablePath = onPath(['chromium', 'chromium-browser']);
  if (!executablePath) {
    console.log(`SKIP: no chromium on PATH; ${what} not checked in a browser`);
    process.exit(77);
  }
  return executablePath;
}

// Opens a report page and waits until it has drawn. Console errors, page
// errors and any request that leaves the page's own file are collected in
// `problems`.
async function openReport(browser, file, viewport) {
  const page = await browser.newPage({ viewport });
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('request', (r) => { if (!r.url().startsWith('file:')) problems.push('request: ' + r.url()); });
  await page.goto('file://' + file);
  await page.waitForSelector('body[data-ready="yes"]', { timeout: 15000 });
  return { page, problems };
}

// Launches Chromium, runs `body(browser, check)`, and exits with 1 after
// printing every failed check, or prints `passed`.
function runChecks(modules, executablePath, passed, body) {
  const { chromium } = require(path.join(modules, 'playwright-core'));
  const failures = [];
  const check = (condition, what) => {
    if (!condition) failures.push(what);
  };
  (async () => {
    const browser = await chromium.launch({ executablePath, headless: true });
    try {
      await body(browser, check);
    } finally {
      await browser.close();
    }
    if (failures.length > 0) {
      for (const f of failures) console.error('FAIL: ' + f);
      process.exit(1);
    }
    console.log(passed);
  })().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}

// The page's colour of each run: {run0: [r, g, b], ...}.
function runColours(runs) {
  const palette = [[0x1f, 0x6f, 0xd1], [0xd6, 0x27, 0x28], [0x2c, 0xa0, 0x2c], [0x94, 0x67, 0xbd]];
  const out = {};
  for (let r = 0; r < runs; r++) out['run' + r] = palette[r % palette.length];
  return out;
}

// Pixels near each wanted colour in every canvas the selector finds.
async function ink(page, selector, wanted) {
  return page.evaluate(([sel, colours]) => Array.from(document.querySelectorAll(sel)).map((canvas) => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const counts = {};
    for (const name of Object.keys(colours)) counts[name] = 0;
    for (let i = 0; i < data.length; i += 4) {
      for (const [name, [r, g, b]] of Object.entries(colours)) {
        if (Math.abs(data[i] - r) + Math.abs(data[i + 1] - g) + Math.abs(data[i + 2] - b) < 60 && data[i + 3] > 200) {
          counts[name] += 1;
        }
      }
    }
    return counts;
  }), [selector, wanted]);
}

// Drags from 30 % to 60 % of a chart's plotting area; returns that area.
async function dragAcross(page, selector) {
  const area = page.locator(selector + ' .u-over').first();
  await area.scrollIntoViewIfNeeded();
  const over = await area.boundingBox();
  await page.mouse.move(over.x + over.width * 0.3, over.y + over.height * 0.3);
  await page.mouse.down();
  await page.mouse.move(over.x + over.width * 0.6, over.y + over.height * 0.6, { steps: 5 });
  await page.mouse.up();
  return over;
}

// The time range each chart over time shows, by view name.
async function timeSpans(page) {
  return page.evaluate(() => {
    const out = {};
    for (const [name, chart] of Object.entries(window.reportCharts)) {
      const x = chart.scales.x;
      out[name] = { min: x.min, max: x.max, span: x.max - x.min };
    }
    return out;
  });
}

module.exports = { chromiumOrSkip, openReport, runChecks, ink, runColours, dragAcross, timeSpans };
