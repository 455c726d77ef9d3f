// The page's size and speed, reported as figures: what a visit transfers
// without the sprite sheet (goal: under 1.5 MB uncompressed), the time to the
// first frame, and the drawn fight tick in the browser against the native
// simulator's on the same machine (goal: within 3x). Only the size is checked;
// the times are reported, never judged, so a busy machine fails nothing.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {SIM, SkipWithoutPage, StartServer, WEB_BUILD, UseServerAndBrowser, WaitFor} from './support.mjs';

SkipWithoutPage();

const MATCHES = 20;
const SIZE_GOAL = 1.5e6;
const web = UseServerAndBrowser();

test('figures: page size, first frame, drawn tick against the native one', async () => {
  const page = await web.browser.newPage();
  // What the visit fetches, weighed as the players' page (build-web/) has it:
  // the test page beside it carries the tests' hooks too.
  const sizes = new Map();
  page.on('response', (response) => {
    const name = new URL(response.url()).pathname.slice(1) || 'index.html';
    const file = path.join(WEB_BUILD, name);
    sizes.set(name, fs.existsSync(file) ? fs.statSync(file).size : 0);
  });
  await page.goto(web.server.address);
  await WaitFor(page, () => document.body.dataset.firstFrameMs, null, 10000, 'the first frame');
  const firstFrameMs = Number(await page.evaluate(() => document.body.dataset.firstFrameMs));
  await page.waitForTimeout(200);
  let pageBytes = 0;
  for (const [name, bytes] of sizes) {
    if (name !== 'KNLumdra.bmp') pageBytes += bytes;
  }

  const browserUs = await page.evaluate((m) => KNL.benchWatch(m), MATCHES);
  const summary = execFileSync(SIM, ['--cpu', 'watch', '--matches', String(MATCHES), '--quiet'],
                               {cwd: path.dirname(SIM), encoding: 'utf8', timeout: 120000});
  const nativeUs = Number(summary.match(/us_per_tick=([\d.]+)/)[1]);
  await page.close();

  const files = [...sizes].map(([name, bytes]) => `${name} ${bytes}`).join(', ');
  console.log(`page without the sheet: ${(pageBytes / 1e6).toFixed(3)} MB (${files})`);
  console.log(`first frame: ${firstFrameMs.toFixed(0)} ms after the navigation started`);
  console.log(`drawn fight tick, watch mode, ${MATCHES} matches: browser ${browserUs.toFixed(2)} us, ` +
              `native ${nativeUs.toFixed(2)} us, ${(browserUs / nativeUs).toFixed(2)}x`);
  assert.ok(browserUs > 0, 'the browser benchmark ran');
  assert.ok(pageBytes < SIZE_GOAL, `the page transfers ${pageBytes} bytes without the sheet`);
});

test('the players\' page has none of the tests\' hooks and starts without them', async () => {
  const script = fs.readFileSync(path.join(WEB_BUILD, 'karstenelumdra.js'), 'utf8');
  for (const hook of ['knl_fight_ticks', 'knl_key_request', 'knl_bench_watch']) {
    assert.ok(!script.includes(hook), `build-web/karstenelumdra.js exports ${hook}`);
  }
  const server = await StartServer(WEB_BUILD);
  try {
    const page = await web.browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${server.address}?cpu=watch`);
    await WaitFor(page, () => document.body.dataset.started === 'true' && document.body.dataset.firstFrameMs,
                  null, 10000, 'the players\' page\'s start');
    // Watch mode plays on through the fight timer, which reads no hook.
    await page.waitForTimeout(1500);
    assert.deepEqual(errors, []);
    assert.equal(await page.evaluate(() => document.body.dataset.error), undefined);
    await page.close();
  } finally {
    server.stop();
  }
});
