'use strict';
// Opens tuning reports in headless Chromium: each loads without console
// errors or outside requests. KIND says what the page holds:
//   plain  a search without held-out recordings: every record tried in the
//          trade-off plot with its front, start and chosen record; the
//          strokes of start and best over the raw path, switched and
//          zoomed; the held-out section says there is no curve and why
//   held   a search with --holdout: the held-out curve drawn, a chart per
//          figure with the searched and the held-out line and the chosen
//          point marked; the search's own best ringed in the plot where the
//          held-out choice is another
//   truth  a search on the simulated truth: the held-out curve of rest
//          distance and added lag drawn, the chosen record marked
//   unmeasured  a search with --holdout whose held-out recording measures
//          neither figure: the held-out lines say "not measured" and are
//          not drawn, the searched ones are
//   empty  no record has a jitter figure: no plot, and words that say why
// Saves a screenshot of the trade-off plot (of the page, when empty).
//   node tune_report_check.cjs NODE_MODULES PAGE SCREENSHOT KIND [PAGE SCREENSHOT KIND]...
// Exits with 77 (skipped) when no chromium is on PATH.
const path = require('path');
const { chromiumOrSkip, openReport, runChecks } = require('../workbench/browser.cjs');

const [modules, ...rest] = process.argv.slice(2);
if (!modules || rest.length === 0 || rest.length % 3 !== 0) {
  console.error('usage: node tune_report_check.cjs NODE_MODULES PAGE SCREENSHOT KIND [PAGE SCREENSHOT KIND]...');
  process.exit(2);
}

const executablePath = chromiumOrSkip('the tuning report was');

const colours = {
  tried: [0x9a, 0xa7, 0xb8], front: [0x22, 0x22, 0x22], start: [0xd1, 0x3b, 0x1f],
  best: [0x18, 0xa3, 0x3a], raw: [0x8c, 0x8c, 0x8c], startOut: [0xe0, 0x7b, 0x00],
  bestOut: [0x1f, 0x6f, 0xd1], searchedBest: [0x7a, 0x4f, 0xc4], heldOut: [0x1f, 0x6f, 0xd1],
  searched: [0xe0, 0x7b, 0x00],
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

// The text of the element `selector` finds, '' without one.
async function textOf(page, selector) {
  const found = page.locator(selector);
  return (await found.count()) > 0 ? found.first().textContent() : '';
}

// A search without held-out recordings: the plot, the strokes, zooming.
async function checkPlain(page, check, screenshot) {
  const state = await page.evaluate(() => window.tuneState);
  if (!state.tradeoff) {
    check(false, 'the trade-off plot is drawn');
    return;
  }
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

  const noCurve = await textOf(page, '#no-curve');
  check(/no recordings to hold out \(--holdout FILES\)/.test(noCurve), `the held-out section says why it has no curve (${noCurve})`);
  check((await page.locator('#curve canvas').count()) === 0, 'no held-out chart without a curve');
}

// A search with held-out recordings: the curve, and the search's own best.
async function checkHeld(page, check, screenshot) {
  const state = await page.evaluate(() => window.tuneState);
  check(state.curvePoints > 1 && state.curveCharts === 2,
        `${state.curvePoints} points of the curve in ${state.curveCharts} charts (2 expected)`);
  const charts = page.locator('#curve .chart.curve');
  for (let k = 0; k < (await charts.count()); k++) {
    const unit = await charts.nth(k).getAttribute('data-unit');
    const counts = await ink(page, `#curve .chart.curve[data-unit="${unit}"]`, ['heldOut', 'searched', 'best']);
    check(counts.heldOut > 100, `${unit}: the held-out line is drawn (${counts.heldOut} pixels)`);
    check(counts.searched > 50, `${unit}: the searched line is drawn (${counts.searched} pixels)`);
    check(counts.best > 40, `${unit}: the chosen point is marked (${counts.best} pixels)`);
  }
  const legend = await page.locator('#curve .u-legend').allTextContents();
  check(legend.length === 2 && legend.every((t) => /held-out/.test(t) && /searched/.test(t)),
        `each chart's legend names both lines (${legend})`);
  check(state.best >= 0, 'the chosen record is in the plot');
  const plot = await ink(page, '#tradeoff', ['best', 'searchedBest']);
  check(plot.best > 40, `the chosen record is marked (${plot.best} pixels)`);
  const other = await page.evaluate(() => JSON.parse(document.getElementById('tune-data').textContent).searched_best);
  check(other >= 0 && other !== state.best, `the search's own best is another record here (${other}, chosen ${state.best})`);
  check(plot.searchedBest > 40, `the search's own best is ringed (${plot.searchedBest} pixels)`);
  if ((await page.locator('#curve').count()) === 1) await page.locator('#curve').screenshot({ path: screenshot });
}

// A search on the simulated truth (the default objective): the held-out
// curve of rest distance and added lag drawn, the chosen record marked.
async function checkTruth(page, check, screenshot) {
  const state = await page.evaluate(() => window.tuneState);
  const data = await page.evaluate(() => JSON.parse(document.getElementById('tune-data').textContent));
  check(/resting finger/.test(data.axes[0]) && /added lag/.test(data.axes[1]), `the plot's axes are the truth's (${data.axes})`);
  check(state.curvePoints > 0 && state.curveCharts === 2,
        `${state.curvePoints} points of the curve in ${state.curveCharts} charts (2 expected)`);
  const charts = page.locator('#curve .chart.curve');
  for (let k = 0; k < (await charts.count()); k++) {
    const unit = await charts.nth(k).getAttribute('data-unit');
    const counts = await ink(page, `#curve .chart.curve[data-unit="${unit}"]`, ['heldOut', 'searched']);
    check(counts.heldOut > 20, `${unit}: the held-out line is drawn (${counts.heldOut} pixels)`);
    check(counts.searched > 20, `${unit}: the searched line is drawn (${counts.searched} pixels)`);
  }
  check(state.best >= 0, 'the chosen record is in the plot');
  const plot = await ink(page, '#tradeoff', ['best']);
  check(plot.best > 40, `the chosen record is marked (${plot.best} pixels)`);
  if ((await page.locator('#curve').count()) === 1) await page.locator('#curve').screenshot({ path: screenshot });
}

// Held out what measures nothing: no line is made up for it.
async function checkUnmeasured(page, check, screenshot) {
  const charts = page.locator('#curve .chart.curve');
  check((await charts.count()) === 2, 'a chart per figure');
  for (let k = 0; k < (await charts.count()); k++) {
    const unit = await charts.nth(k).getAttribute('data-unit');
    const counts = await ink(page, `#curve .chart.curve[data-unit="${unit}"]`, ['heldOut', 'searched']);
    check(counts.heldOut === 0, `${unit}: no held-out line is drawn (${counts.heldOut} pixels)`);
    check(counts.searched > 50, `${unit}: the searched line is drawn (${counts.searched} pixels)`);
  }
  const labels = await page.locator('#curve .u-legend .u-label').allTextContents();
  const held = labels.filter((t) => /held-out/.test(t));
  check(held.length === 2 && held.every((t) => / \(not measured\)$/.test(t)),
        `the held-out lines say they were not measured (${labels})`);
  await page.screenshot({ path: screenshot, fullPage: true });
}

// No record with a jitter figure: no plot, words instead.
async function checkEmpty(page, check, screenshot) {
  const state = await page.evaluate(() => window.tuneState);
  check(state.points === 0 && state.tradeoff === false, `no plot without a point (${JSON.stringify(state)})`);
  check((await page.locator('#tradeoff canvas').count()) === 0, 'no empty canvas in place of the plot');
  const words = await textOf(page, '#nothing-to-draw');
  check(/^Nothing to draw\. No record tried has a jitter figure: no still stretch/.test(words),
        `the page says why there is nothing to draw (${words})`);
  check(state.strokeCharts === 3, `the strokes are still drawn (${state.strokeCharts} charts)`);
  await page.screenshot({ path: screenshot, fullPage: true });
}

runChecks(modules, executablePath, 'tuning reports: all checks passed', async (browser, check) => {
  const kinds = { plain: checkPlain, held: checkHeld, unmeasured: checkUnmeasured, empty: checkEmpty, truth: checkTruth };
  for (let i = 0; i < rest.length; i += 3) {
    const [file, screenshot, kind] = rest.slice(i, i + 3);
    const name = path.basename(file);
    const { page, problems } = await openReport(browser, path.resolve(file), { width: 1300, height: 1100 });
    await kinds[kind](page, (ok, what) => check(ok, `${name}: ${what}`), screenshot);
    console.log('screenshot: ' + screenshot);
    check(problems.length === 0, `${name}: problems: ` + problems.join('; '));
    await page.close();
  }
});
