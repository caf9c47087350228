'use strict';
// Opens the sample report pages in headless Chromium: each must load
// without console errors or outside requests, draw every run's charts, show
// the strokes' paths in the plane, switch strokes and zoom. Saves a
// screenshot of each page into FOLDER and prints its path.
//   node report_page_check.cjs NODE_MODULES FOLDER
// Exits with 77 (skipped) when no chromium is on PATH.
const path = require('path');
const { chromiumOrSkip, openReport, runChecks } = require('./browser.cjs');

const [modules, folder] = process.argv.slice(2);
if (!modules || !folder) {
  console.error('usage: node report_page_check.cjs NODE_MODULES FOLDER');
  process.exit(2);
}

const executablePath = chromiumOrSkip('the report page was');

const colours = { raw: [0x8c, 0x8c, 0x8c], output: [0x1f, 0x6f, 0xd1], predicted: [0xe0, 0x7b, 0x00] };

// Pixels of each plane chart near each series' colour.
async function planeInk(page) {
  return page.evaluate((wanted) => {
    return Array.from(document.querySelectorAll('.chart.plane canvas')).map((canvas) => {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const counts = {};
      for (const name of Object.keys(wanted)) counts[name] = 0;
      for (let i = 0; i < data.length; i += 4) {
        for (const [name, [r, g, b]] of Object.entries(wanted)) {
          if (Math.abs(data[i] - r) + Math.abs(data[i + 1] - g) + Math.abs(data[i + 2] - b) < 60 &&
              data[i + 3] > 200) {
            counts[name] += 1;
          }
        }
      }
      return counts;
    });
  }, colours);
}

async function checkPage(browser, check, file, runs) {
  const name = path.basename(file);
  const { page, problems } = await openReport(browser, file, { width: 1200, height: 1000 });

  const state = await page.evaluate(() => window.reportState);
  check(state.runsDrawn === runs, `${name}: ${state.runsDrawn} runs drawn, ${runs} expected`);
  check(state.charts === 3 * runs, `${name}: ${state.charts} charts, ${3 * runs} expected`);
  check((await page.locator('#stroke option').count()) === 2, `${name}: two strokes to choose from`);
  check((await page.locator('table.figures tr').count()) > 20, `${name}: the figures table`);

  const ink = await planeInk(page);
  check(ink.length === runs, `${name}: ${ink.length} plane charts`);
  ink.forEach((c, r) => {
    check(c.raw > 100, `${name}: run ${r} draws the raw path (${c.raw} pixels)`);
    check(c.output > 100, `${name}: run ${r} draws the output (${c.output} pixels)`);
  });
  check(ink.some((c) => c.predicted > 100), `${name}: the predicted path is drawn`);

  const screenshot = path.join(folder, name.replace(/\.html$/, '.png'));
  await page.screenshot({ path: screenshot, fullPage: true });
  console.log('screenshot: ' + screenshot);

  // Zoom: a drag narrows the chart's scales; a double-click restores them.
  const scales = (chart) => page.evaluate((c) => {
    const s = window.reportCharts[c].scales;
    return { x: s.x.max - s.x.min, y: s.y.max - s.y.min };
  }, chart);
  const drag = async (selector) => {
    await page.locator(selector + ' .u-over').first().scrollIntoViewIfNeeded();
    const over = await page.locator(selector + ' .u-over').first().boundingBox();
    await page.mouse.move(over.x + over.width * 0.3, over.y + over.height * 0.3);
    await page.mouse.down();
    await page.mouse.move(over.x + over.width * 0.6, over.y + over.height * 0.6, { steps: 5 });
    await page.mouse.up();
    return over;
  };
  const timeBefore = await scales(1);
  await drag('.chart.time-x');
  const timeAfter = await scales(1);
  check(timeAfter.x < timeBefore.x * 0.5, `${name}: dragging zooms the time axis (${timeBefore.x} to ${timeAfter.x} ms)`);
  const planeBefore = await scales(0);
  check(Math.abs(planeBefore.x - planeBefore.y) < 1e-6, `${name}: the plane shows equal spans in x and y`);
  const over = await drag('.chart.plane');
  const planeAfter = await scales(0);
  check(planeAfter.x < planeBefore.x * 0.5 && planeAfter.y < planeBefore.y * 0.5,
        `${name}: dragging zooms the plane in x and y`);
  await page.mouse.dblclick(over.x + over.width / 2, over.y + over.height / 2);
  const planeReset = await scales(0);
  check(Math.abs(planeReset.x - planeBefore.x) < 1e-6 && Math.abs(planeReset.y - planeBefore.y) < 1e-6,
        `${name}: a double-click zooms the plane out to equal spans again`);

  // The next stroke replaces the charts.
  await page.click('#next');
  const next = await page.evaluate(() => window.reportState);
  check(next.stroke === 1 && next.charts === 3 * runs, `${name}: the next stroke is drawn`);
  const nextInk = await planeInk(page);
  check(nextInk.every((c) => c.raw > 100), `${name}: the second stroke's raw path is drawn`);

  for (const p of problems) check(false, `${name}: ${p}`);
  await page.close();
}

runChecks(modules, executablePath, 'report pages: all checks passed', async (browser, check) => {
  await checkPage(browser, check, path.join(folder, 'report.html'), 1);
  await checkPage(browser, check, path.join(folder, 'compare.html'), 2);
});
