'use strict';
// Opens the sample report pages in headless Chromium: each must load
// without console errors or outside requests, overlay every run in each
// view (one colour per run, the legend naming each with its settings),
// zoom all charts over time together, switch strokes from the buttons and
// from the table of strokes, and sort that table. Saves a screenshot of
// each page into FOLDER and prints its path.
//   node report_page_check.cjs NODE_MODULES FOLDER
// Exits with 77 (skipped) when no chromium is on PATH.
const path = require('path');
const { chromiumOrSkip, openReport, runChecks, ink, runColours, dragAcross, timeSpans } = require('./browser.cjs');

const [modules, folder] = process.argv.slice(2);
if (!modules || !folder) {
  console.error('usage: node report_page_check.cjs NODE_MODULES FOLDER');
  process.exit(2);
}

const executablePath = chromiumOrSkip('the report page was');
const views = ['plane', 'time-x', 'time-y', 'correction', 'speed', 'error', 'hist-error'];

async function checkPage(browser, check, file, runs) {
  const name = path.basename(file);
  const { page, problems } = await openReport(browser, file, { width: 1200, height: 1000 });

  const state = await page.evaluate(() => window.reportState);
  check(state.runsDrawn === runs, `${name}: ${state.runsDrawn} runs drawn, ${runs} expected`);
  for (const v of views) check(state.views.includes(v), `${name}: the ${v} view is drawn (${state.views})`);
  check((await page.locator('#stroke option').count()) === 2, `${name}: two strokes to choose from`);
  check((await page.locator('table.figures tr').count()) > 20, `${name}: the figures table`);
  check((await page.locator('#legend .legend-run').count()) === runs, `${name}: the legend names each run`);
  check((await page.locator('#legend .legend-settings').first().textContent()).startsWith('made-up settings'),
        `${name}: the legend gives the run's settings`);

  // Overlay: one plane chart holding the raw path and each run's output in
  // its colour; with one run, the prediction stage in its own colour.
  const plane = await ink(page, '.view-plane canvas', Object.assign({ raw: [0x8c, 0x8c, 0x8c], predicted: [0xe0, 0x7b, 0x00] }, runColours(runs)));
  check(plane.length === 1, `${name}: one plane chart for all runs (${plane.length})`);
  check(plane[0].raw > 100, `${name}: the raw path is drawn (${plane[0].raw} pixels)`);
  for (let r = 0; r < runs; r++) check(plane[0]['run' + r] > 30, `${name}: run ${r}'s output is drawn (${plane[0]['run' + r]} pixels)`);
  if (runs === 1) check(plane[0].predicted > 100, `${name}: the prediction stage is drawn`);
  const drawsRuns = async (v, which) => {
    const counts = await ink(page, `.view-${v} canvas`, runColours(runs));
    check(counts.length === 1 && which.every((r) => counts[0]['run' + r] > 30),
          `${name}: the ${v} view draws runs ${which} (${JSON.stringify(counts)})`);
  };
  const all = Array.from({ length: runs }, (_, r) => r);
  for (const v of ['correction', 'speed']) await drawsRuns(v, all);
  // Only the run with the prediction on has a prediction error.
  for (const v of ['error', 'hist-error']) await drawsRuns(v, [runs - 1]);
  if (runs > 1) {
    check((await page.locator('table.figures th.difference').count()) === runs - 1, `${name}: a difference column`);
    check((await page.locator('table.figures td.better').count()) > 0, `${name}: better values are marked`);
  }

  const screenshot = path.join(folder, name.replace(/\.html$/, '.png'));
  await page.screenshot({ path: screenshot, fullPage: true });
  console.log('screenshot: ' + screenshot);

  // Linked zoom: a drag over x in time narrows every chart over time alike.
  const before = await timeSpans(page);
  await dragAcross(page, '.view-time-x');
  const after = await timeSpans(page);
  check(after['time-x'].span < before['time-x'].span * 0.5, `${name}: dragging zooms the time axis`);
  for (const v of ['time-y', 'correction', 'speed', 'error']) {
    check(Math.abs(after[v].min - after['time-x'].min) < 1e-6 && Math.abs(after[v].max - after['time-x'].max) < 1e-6,
          `${name}: ${v} zooms with x over time (${JSON.stringify(after[v])} against ${JSON.stringify(after['time-x'])})`);
  }

  // The plane: equal spans, a drag zooms both axes, a double-click zooms out.
  const scales = () => page.evaluate(() => {
    const s = window.reportCharts.plane.scales;
    return { x: s.x.max - s.x.min, y: s.y.max - s.y.min };
  });
  const planeBefore = await scales();
  check(Math.abs(planeBefore.x - planeBefore.y) < 1e-6, `${name}: the plane shows equal spans in x and y`);
  const over = await dragAcross(page, '.view-plane');
  const planeAfter = await scales();
  check(planeAfter.x < planeBefore.x * 0.5 && planeAfter.y < planeBefore.y * 0.5, `${name}: dragging zooms the plane in x and y`);
  await page.mouse.dblclick(over.x + over.width / 2, over.y + over.height / 2);
  const planeReset = await scales();
  check(Math.abs(planeReset.x - planeBefore.x) < 1e-6 && Math.abs(planeReset.y - planeBefore.y) < 1e-6,
        `${name}: a double-click zooms the plane out to equal spans again`);

  // The next stroke replaces the charts.
  await page.click('#next');
  const next = await page.evaluate(() => window.reportState);
  check(next.stroke === 1, `${name}: the next stroke is drawn`);
  // The second stroke begins with a rest: the jitter spread's histogram.
  check(next.views.includes('hist-jitter'), `${name}: the jitter spread histogram is drawn (${next.views})`);
  // (Both runs rest alike: the later one's line covers the first.)
  await drawsRuns('hist-jitter', [runs - 1]);

  // The table of strokes: a click on a row shows that stroke, and sorting
  // by frames puts the shorter stroke first.
  const rows = page.locator('#stroke-table tbody tr');
  check((await rows.count()) === 2, `${name}: a row per stroke`);
  await rows.nth(0).click();
  const picked = await page.evaluate(() => window.reportState.stroke);
  check(picked === 0 && (await page.locator('#stroke').inputValue()) === '0', `${name}: a click on a row selects its stroke`);
  check((await page.locator('#stroke-table tr.selected').getAttribute('data-stroke')) === '0', `${name}: the selected row is marked`);
  await page.locator('#stroke-table th', { hasText: 'frames' }).click();
  const firstAfterSort = await rows.nth(0).getAttribute('data-stroke');
  check(firstAfterSort === '1', `${name}: sorting by frames puts the 80-frame stroke first (${firstAfterSort})`);

  for (const p of problems) check(false, `${name}: ${p}`);
  await page.close();
}

runChecks(modules, executablePath, 'report pages: all checks passed', async (browser, check) => {
  await checkPage(browser, check, path.join(folder, 'report.html'), 1);
  await checkPage(browser, check, path.join(folder, 'compare.html'), 2);
});
