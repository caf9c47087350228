'use strict';
// Opens report pages that quillon-replay wrote from real recordings in
// headless Chromium: each loads without console errors or outside
// requests and draws every run's charts with the strokes' paths. Saves a
// screenshot of the top of each page next to it (PAGE.png).
//   node tool_report_check.cjs NODE_MODULES RUNS PAGE [RUNS PAGE]...
// Exits with 77 (skipped) when no chromium is on PATH.
const path = require('path');
const { chromiumOrSkip, openReport, runChecks } = require('./browser.cjs');

const [modules, ...rest] = process.argv.slice(2);
if (!modules || rest.length === 0 || rest.length % 2 !== 0) {
  console.error('usage: node tool_report_check.cjs NODE_MODULES RUNS PAGE [RUNS PAGE]...');
  process.exit(2);
}

const executablePath = chromiumOrSkip('the report pages were');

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

runChecks(modules, executablePath, 'reports of real recordings: all checks passed', async (browser, check) => {
  for (let i = 0; i < rest.length; i += 2) {
    const runs = Number(rest[i]);
    const file = path.resolve(rest[i + 1]);
    const name = path.basename(file);
    const { page, problems } = await openReport(browser, file, { width: 1280, height: 1100 });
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
    for (const p of problems) check(false, `${name}: ${p}`);
    await page.close();
  }
});
