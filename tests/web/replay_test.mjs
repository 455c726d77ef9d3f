// Replay files on the page in Debian's chromium: one named by the address or
// dropped on the page plays at the game's pace, its canvas after each tick
// the simulator's frame of the same replay; the replay keys; a broken file
// is text in the page and changes nothing.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, describe, test} from 'node:test';
import {CanvasRgb, Difference, SIM, SimulatorFrame, SkipWithoutPage, UseServerAndBrowser, WaitFor}
  from './support.mjs';

SkipWithoutPage();

const web = UseServerAndBrowser();
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'knl-replay-'));
after(() => fs.rmSync(dir, {recursive: true, force: true}));
const FILE = path.join(dir, 'bout.knlr');
execFileSync(SIM, ['--cpu', 'watch', '--seed', '7', '--p1', 'zan', '--p2', 'myu', '--quiet', '--save-replay', FILE],
             {cwd: path.dirname(SIM), stdio: ['ignore', 'ignore', 'inherit'], timeout: 60000});
const BYTES = fs.readFileSync(FILE);
const BROKEN = Buffer.concat([BYTES.subarray(0, 30), Buffer.from([0xff]), BYTES.subarray(31)]);

async function OpenPage(query) {
  const page = await web.browser.newPage({viewport: {width: 1280, height: 900}});
  await page.route('**/bout.knlr', (r) => r.fulfill({status: 200, body: BYTES}));
  await page.route('**/broken.knlr', (r) => r.fulfill({status: 200, body: BROKEN}));
  await page.goto(`${web.server.address}${query}`);
  return page;
}

async function Started(page) {
  await WaitFor(page, () => document.body.dataset.started === 'true', null, 5000, 'start-up');
}

// Drops a file of these bytes on the page, as a user does from a file manager.
async function Drop(page, bytes, name) {
  await page.evaluate(([data, name]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], name));
    window.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, [Array.from(bytes), name]);
}

describe('a replay file', () => {
  test('after any of its ticks the canvas is the simulator\'s frame of the same replay', async () => {
    const stops = [1, 13, 14, 40, 90];
    const canvases = await Promise.all(stops.map(async (stop) => {
      const page = await OpenPage(`?replay=bout.knlr&stop=${stop}`);
      try {
        await WaitFor(page, (stop) => document.body.dataset.ticks === String(stop) &&
                      document.body.dataset.replay === 'paused', stop, 70 * stop + 5000, `replay tick ${stop}`);
        assert.ok((await page.title()).endsWith('ﾘﾌﾟﾚｲ'), await page.title());
        return await CanvasRgb(page);
      } finally {
        await page.close();
      }
    }));
    const failures = [];
    stops.forEach((stop, k) => {
      const diff = Difference(canvases[k], SimulatorFrame(['--replay', FILE], stop));
      if (diff) failures.push(`tick ${stop}: ${diff}`);
    });
    assert.deepEqual(failures, []);
  });

  test('Space pauses, period steps, Esc goes back to the selection screen', async () => {
    const page = await OpenPage('?replay=bout.knlr');
    try {
      await WaitFor(page, () => Number(document.body.dataset.ticks) >= 5, null, 5000, 'five replay ticks');
      await page.keyboard.press('Space');
      await WaitFor(page, () => document.body.dataset.replay === 'paused', null, 2000, 'paused');
      const held = await page.evaluate(() => document.body.dataset.ticks);
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => document.body.dataset.ticks), held, 'paused');
      const before = await CanvasRgb(page);
      await page.keyboard.press('Period');
      await page.waitForTimeout(100);
      assert.notDeepEqual(await CanvasRgb(page), before, 'one tick on');
      await page.keyboard.press('Escape');
      await WaitFor(page, () => document.body.dataset.replay === '', null, 2000, 'the replay ended');
      assert.equal(await page.title(), 'KARSTEneLUMDRA');
    } finally {
      await page.close();
    }
  });

  test('a file dropped on the page plays; a broken one is a line of text and nothing else', async () => {
    const page = await OpenPage('');
    try {
      await Started(page);
      await Drop(page, BROKEN, 'broken.knlr');
      await WaitFor(page, () => document.body.dataset.replayError, null, 2000, 'the refusal');
      assert.match(await page.locator('#note').textContent(), /^broken\.knlr: the replay is damaged/);
      assert.equal(await page.evaluate(() => document.body.dataset.replay), '');
      await Drop(page, BYTES, 'bout.knlr');
      await WaitFor(page, () => document.body.dataset.replay === 'playing', null, 2000, 'the replay');
      assert.equal(await page.locator('#note').isHidden(), true);
    } finally {
      await page.close();
    }
  });

  test('a broken file named by the address is text in the page', async () => {
    const page = await OpenPage('?replay=broken.knlr');
    try {
      await WaitFor(page, () => document.body.dataset.error, null, 5000, 'the refusal');
      assert.match(await page.evaluate(() => document.body.dataset.error), /^broken\.knlr: the replay is damaged/);
      assert.equal(await page.locator('#Main').isHidden(), true);
    } finally {
      await page.close();
    }
  });
});
