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

module.exports = { chromiumOrSkip, openReport, runChecks };
