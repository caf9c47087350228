'use strict';
// Opens a tuning report in headless Chromium: it loads without console
// errors or outside requests, draws every record tried in the trade-off
// plot with its front, start and best, draws the strokes of start and best
// over the raw path, switches strokes and zooms. Saves a screenshot of the
// trade-off plot.
//   node tune_report_check.cjs NODE_MODULES PAGE SCREENSHOT
// Exits with 77 (skipped) when no chromium is on PATH.
const path = require('path');
const { chromiumOrSkip, openReport, runChecks } = require('../workbench/browser.cjs');

const [modules, file, screenshot] = process.argv.slice(2);
if (!modules || !file || !screenshot) {
  console.error('usage: node tune_report_check.cjs NODE_MODULES PAGE SCREENSHOT');
  process.exit(2);
}

const executablePath = chromiumOrSkip('the tuning report was');

const colours = {
  tried: [0x9a, 0xa7, 0xb8], front: [0x22, 0x22, 0x22], start: [0xd1, 0x3b, 0x1f],
  best: [0x18, 0xa3, 0x3a], raw: [0x8c, 0x8c, 0x8c], startOut: [0xe0, 0x7b, 0x00],
  bestOut: [0x1f, 0x6f, 0xd1],
};

// Pixels of the canvases under `selector` near each colour.
async function ink(page, selector, names) {
  return page.evaluate(({ selector, wanted }) => {
    const counts = {};
    for (const name of Object.keys(wanted)) counts[name] = 0;
    for (const canvas of document.querySelectorAll(selector + ' canvas')) {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < data.length; i += 4) {
        for (const [name, [r, g, b]] of Object.entries(wanted)) {
          if (Math.abs(data[i] - r) + Math.abs(data[i + 1] - g) + Math.abs(data[i + 2] - b) < 40 &&
              data[i + 3] > 200) {
            counts[name] += 1;
          }
        }
      }
    }
    return counts;
  }, { selector, wanted: Object.fromEntries(names.map((n) => [n, colours[n]])) });
}

runChecks(modules, executablePath, 'tuning report: all checks passed', async (browser, check) => {
  const { page, problems } = await openReport(browser, path.resolve(file), { width: 1300, height: 1100 });
  const state = await page.evaluate(() => window.tuneState);
  check(state.points > 50, `${state.points} records in the plot`);
  check(state.front > 0, 'a trade-off front');
  check(state.start >= 0 && state.best >= 0, 'start and best are in the plot');
  const plot = await ink(page, '#tradeoff', ['tried', 'front', 'start', 'best']);
  check(plot.tried > 200, `the records tried are drawn (${plot.tried} pixels)`);
  check(plot.front > 5, `the front is drawn (${plot.front} pixels)`);
  check(plot.start > 40, `the start is marked (${plot.start} pixels)`);
  check(plot.best > 40, `the best is marked (${plot.best} pixels)`);

  check(state.strokeCharts === 3, `${state.strokeCharts} stroke charts, 3 expected`);
  // Each path of the plane alone (they lie over one another): its colour's pixels.
  const alone = {};
  for (const [label, name] of [['raw', 'raw'], ['start', 'startOut'], ['best', 'bestOut']]) {
    await page.evaluate((label) => {
      const u = window.tuneCharts.strokes()[0];
      u.series.forEach((s, i) => { if (i > 0) u.setSeries(i, { show: s.label === label }); });
    }, label);
    alone[label] = (await ink(page, '.chart.plane', [name]))[name];
  }
  await page.evaluate(() => {
    const u = window.tuneCharts.strokes()[0];
    u.series.forEach((s, i) => { if (i > 0) u.setSeries(i, { show: true }); });
  });
  check(alone.raw > 100 && alone.start > 100 && alone.best > 100,
        `raw, start and best drawn in the plane (${JSON.stringify(alone)})`);
  const strokes = await page.locator('#stroke option').count();
  if (strokes > 1) {
    await page.keyboard.press('ArrowRight');
    check((await page.evaluate(() => window.tuneState.stroke)) === 1, 'ArrowRight shows the next stroke');
    await page.keyboard.press('ArrowLeft');
  }

  await page.locator('#tradeoff').screenshot({ path: screenshot });
  console.log('screenshot: ' + screenshot);

  // A drag over the plot narrows its scales; a double-click restores them.
  const span = () => page.evaluate(() => {
    const s = window.tuneCharts.tradeoff.scales;
    return s.x.max - s.x.min;
  });
  const before = await span();
  const over = await page.locator('#tradeoff .u-over').boundingBox();
  await page.mouse.move(over.x + over.width * 0.3, over.y + over.height * 0.3);
  await page.mouse.down();
  await page.mouse.move(over.x + over.width * 0.6, over.y + over.height * 0.7, { steps: 5 });
  await page.mouse.up();
  const zoomed = await span();
  check(zoomed < before * 0.8, `a drag zooms the plot in (${before} to ${zoomed})`);
  await page.mouse.dblclick(over.x + over.width * 0.5, over.y + over.height * 0.5);
  check(Math.abs((await span()) - before) < before * 0.01, 'a double-click zooms back out');

  check(problems.length === 0, 'problems: ' + problems.join('; '));
});
