'use strict';
// Opens report pages that quillon-replay wrote from real recordings in
// headless Chromium: each loads without console errors or outside
// requests and draws every run's charts with the strokes' paths. Saves a
// screenshot of the top of each page next to it (PAGE.png).
//   node tool_report_check.cjs NODE_MODULES RUNS PAGE [RUNS PAGE]...
// Exits with 77 (skipped) when no chromium is on PATH.
const fs = require('fs');
const path = require('path');

const [modules, ...rest] = process.argv.slice(2);
if (!modules || rest.length === 0 || rest.length % 2 !== 0) {
  console.error('usage: node tool_report_check.cjs NODE_MODULES RUNS PAGE [RUNS PAGE]...');
  process.exit(2);
}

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

const executablePath = onPath(['chromium', 'chromium-browser']);
if (!executablePath) {
  console.log('SKIP: no chromium on PATH; the report pages were not checked in a browser');
  process.exit(77);
}
const { chromium } = require(path.join(modules, 'playwright-core'));

const failures = [];
function check(condition, what) {
  if (!condition) failures.push(what);
}

// Pixels of the plane charts that are neither background nor grid: the paths.
async function pathInk(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('.chart.plane canvas')).map((canvas) => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let ink = 0;
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b, a] = [data[i], data[i + 1], data[i + 2], data[i + 3]];
      if (a > 200 && (Math.max(r, g, b) - Math.min(r, g, b) > 60 || Math.max(r, g, b) < 170)) ink += 1;
    }
    return ink;
  }));
}

(async () => {
  const browser = await chromium.launch({ executablePath, headless: true });
  try {
    for (let i = 0; i < rest.length; i += 2) {
      const runs = Number(rest[i]);
      const file = path.resolve(rest[i + 1]);
      const name = path.basename(file);
      const page = await browser.newPage({ viewport: { width: 1280, height: 1100 } });
      const problems = [];
      page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
      page.on('pageerror', (e) => problems.push('page error: ' + e.message));
      page.on('request', (r) => { if (!r.url().startsWith('file:')) problems.push('request: ' + r.url()); });
      await page.goto('file://' + file);
      await page.waitForSelector('body[data-ready="yes"]', { timeout: 15000 });
      const state = await page.evaluate(() => window.reportState);
      check(state.runsDrawn === runs, `${name}: ${state.runsDrawn} runs drawn, ${runs} expected`);
      check(state.charts === 3 * runs, `${name}: ${state.charts} charts, ${3 * runs} expected`);
      check((await page.locator('#stroke option').count()) > 0, `${name}: strokes to choose from`);
      check((await page.locator('table.figures tr').count()) > 20, `${name}: the figures table`);
      const ink = await pathInk(page);
      check(ink.length === runs && ink.every((n) => n > 100), `${name}: the paths are drawn (${ink})`);
      const screenshot = file.replace(/\.html$/, '') + '.png';
      await page.screenshot({ path: screenshot });
      console.log('screenshot: ' + screenshot);
      for (const p of problems) failures.push(`${name}: ${p}`);
      await page.close();
    }
  } finally {
    await browser.close();
  }
  if (failures.length > 0) {
    for (const f of failures) console.error('FAIL: ' + f);
    process.exit(1);
  }
  console.log('reports of real recordings: all checks passed');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
