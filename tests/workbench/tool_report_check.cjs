'use strict';
// Opens report pages that quillon-replay wrote from real recordings in
// headless Chromium: each loads without console errors or outside
// requests, overlays every run in one plane chart, draws the views over
// time and zooms them together, and shows the stroke a click in the table
// of strokes picks. EXPECT adds checks of its own, comma-separated:
//   banner      the page says the library left the recording alone
//   filtered    some strokes are filtered, others not, and the table says which
//   predicted   the last run predicts: its prediction error over time and its
//               histogram are drawn
//   latency     the page scores the runs at one common latency: a table with
//               one output error marked best
//   truth       the page has figures against a true path: a verdict per
//               threshold per run (0.5 mm at rest, 1 mm across, 6 ms added
//               lag), and the table of those figures in px and mm; the true
//               path is drawn in the plane and over time, in its own colour
//               (a page without this has no line of that colour)
// Saves a screenshot of the top of each page next to it (PAGE.png).
//   node tool_report_check.cjs NODE_MODULES RUNS PAGE EXPECT [RUNS PAGE EXPECT]...
// Exits with 77 (skipped) when no chromium is on PATH.
const path = require('path');
const { chromiumOrSkip, openReport, runChecks, ink, runColours, dragAcross, timeSpans } = require('./browser.cjs');

const [modules, ...rest] = process.argv.slice(2);
if (!modules || rest.length === 0 || rest.length % 3 !== 0) {
  console.error('usage: node tool_report_check.cjs NODE_MODULES RUNS PAGE EXPECT [RUNS PAGE EXPECT]...');
  process.exit(2);
}

const executablePath = chromiumOrSkip('the report pages were');

runChecks(modules, executablePath, 'reports of real recordings: all checks passed', async (browser, check) => {
  for (let i = 0; i < rest.length; i += 3) {
    const runs = Number(rest[i]);
    const file = path.resolve(rest[i + 1]);
    const expect = rest[i + 2].split(',');
    const name = path.basename(file);
    const { page, problems } = await openReport(browser, file, { width: 1280, height: 1100 });
    const state = await page.evaluate(() => window.reportState);
    check(state.runsDrawn === runs, `${name}: ${state.runsDrawn} runs drawn, ${runs} expected`);
    for (const v of ['plane', 'time-x', 'time-y', 'correction', 'speed']) {
      check(state.views.includes(v), `${name}: the ${v} view is drawn (${state.views})`);
    }
    check((await page.locator('table.figures tr').count()) > 20, `${name}: the figures table`);
    check((await page.locator('#legend .legend-run').count()) === runs, `${name}: the legend names each run`);
    const plane = await ink(page, '.view-plane canvas', Object.assign({ raw: [0x8c, 0x8c, 0x8c] }, runColours(runs)));
    // (The outputs lie over much of the raw path.)
    check(plane.length === 1 && plane[0].raw > 30, `${name}: the raw path is drawn (${JSON.stringify(plane)})`);
    check(plane.length === 1 && plane[0]['run' + (runs - 1)] > 30, `${name}: the last run's output is drawn over it`);
    const truthInk = {};
    for (const v of ['plane', 'time-x', 'time-y']) {
      const counts = await ink(page, `.view-${v} canvas`, { truth: [0x00, 0x9e, 0x73] });
      truthInk[v] = counts.length === 1 ? counts[0].truth : -1;
    }
    const truthDrawn = Object.values(truthInk).every((n) => n > 30);
    const noTruth = Object.values(truthInk).every((n) => n === 0);
    check(expect.includes('truth') ? truthDrawn : noTruth,
          `${name}: the true path is ${expect.includes('truth') ? '' : 'not '}drawn (${JSON.stringify(truthInk)})`);
    const screenshot = file.replace(/\.html$/, '') + '.png';
    await page.screenshot({ path: screenshot });
    console.log('screenshot: ' + screenshot);

    // Linked zoom over time.
    await dragAcross(page, '.view-speed');
    const spans = await timeSpans(page);
    for (const v of ['time-x', 'time-y', 'correction']) {
      check(Math.abs(spans[v].min - spans.speed.min) < 1e-6 && Math.abs(spans[v].max - spans.speed.max) < 1e-6,
            `${name}: ${v} zooms with the speed chart`);
    }

    // The table of strokes selects the stroke a click picks.
    const rows = page.locator('#stroke-table tbody tr');
    const count = await rows.count();
    check(count === (await page.locator('#stroke option').count()) && count > 0, `${name}: a row per stroke (${count})`);
    await rows.nth(count - 1).click();
    const picked = await page.evaluate(() => window.reportState.stroke);
    check(picked === count - 1, `${name}: a click on the last row shows the last stroke (${picked})`);

    if (expect.includes('banner')) {
      const banners = await page.locator('.banner').allTextContents();
      const banner = banners.find((b) => /left most of this recording alone/.test(b)) || '';
      check(/further contact/.test(banner), `${name}: the banner says the library left it alone and why (${banners})`);
      check(/not filtered: a further contact/.test(await page.locator('.stroke-engagement').first().textContent()),
            `${name}: the stroke says why it was not filtered`);
    }
    if (expect.includes('filtered')) {
      const cells = await page.locator('#stroke-table tbody td.text').allTextContents();
      check(cells.includes('filtered') && cells.includes('not filtered'),
            `${name}: the table of strokes tells the filtered strokes from the others`);
      const notFiltered = cells.indexOf('not filtered');
      await rows.nth(notFiltered).click();
      check(/^not filtered: /.test(await page.locator('.stroke-engagement').first().textContent()),
            `${name}: a stroke left alone says why`);
    }
    if (expect.includes('predicted')) {
      await page.evaluate(() => { document.querySelector('#stroke-table tbody tr[data-stroke="0"]').click(); });
      const views = (await page.evaluate(() => window.reportState)).views;
      for (const v of ['error', 'hist-error']) {
        check(views.includes(v), `${name}: the ${v} view is drawn (${views})`);
        const counts = await ink(page, `.view-${v} canvas`, runColours(runs));
        check(counts.length === 1 && counts[0]['run' + (runs - 1)] > 30,
              `${name}: the ${v} view draws the predicting run (${JSON.stringify(counts)})`);
      }
    }
    if (expect.includes('latency')) {
      const marked = await page.locator('table.latency td.better').allTextContents();
      check(marked.length === 1 && /^\u2713 \d+\.\d\d \/ /.test(marked[0]),
            `${name}: one output error at the common latency is marked best (${marked})`);
      const heads = await page.locator('table.latency th.value').allTextContents();
      check(heads.length === runs, `${name}: a column per run at the common latency (${heads})`);
    }
    if (expect.includes('truth')) {
      const verdicts = await page.locator('ul.verdicts li').allTextContents();
      check(verdicts.length === 3 * runs, `${name}: three verdicts per run (${verdicts.length})`);
      const pattern = [/at rest: output \d+\.\d\d mm RMS from the resting finger \(raw \d+\.\d\d mm\): (within|over) 0\.5 mm$/,
                       /moving: 95 % of frames within \d+\.\d\d mm across the true path \(raw \d+\.\d\d mm\): (within|over) 1\.0 mm$/,
                       /lag: (adds|runs) \d+\.\d ms .* (within|over) 6 ms$/];
      for (let i = 0; i < verdicts.length; ++i) {
        check(pattern[i % 3].test(verdicts[i]), `${name}: verdict ${i} reads "${verdicts[i]}"`);
      }
      const classes = await page.locator('ul.verdicts li').evaluateAll((items) => items.map((li) => li.className));
      check(classes.every((c, i) => c === (/: within /.test(verdicts[i]) ? 'within' : 'over')),
            `${name}: each verdict is marked within or over (${classes})`);
      const labels = await page.locator('table.truth td.label').allTextContents();
      for (const label of ['output RMS distance (px / mm)', 'raw RMS distance (px / mm)', 'lag, output / raw (ms)',
                           'across p95, output / raw (mm)']) {
        check(labels.includes(label), `${name}: the truth table has "${label}"`);
      }
      const sections = await page.locator('table.truth tr.section').allTextContents();
      check(sections.some((t) => /threshold 0\.5 mm/.test(t)) && sections.some((t) => /6 ms added lag/.test(t)),
            `${name}: the truth table states its thresholds (${sections})`);
    }
    for (const p of problems) check(false, `${name}: ${p}`);
    await page.close();
  }
});
