// The page's "ｷｰ設定" dialog in Debian's chromium: a key chosen there plays its
// move, is kept in the browser's storage across a reload, the presets and
// Esc, and broken kept keys give the defaults with one line on the console.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {SkipWithoutPage, UseServerAndBrowser, WaitFor} from './support.mjs';

SkipWithoutPage();

const web = UseServerAndBrowser();

async function Started(page) {
  await WaitFor(page, () => document.body.dataset.started === 'true', null, 5000, 'start-up');
}

// OK or Cancel, and the dialog's close handled.
async function CloseKeys(page, button) {
  await page.locator(button).click();
  await WaitFor(page, () => document.body.dataset.keys === 'closed', null, 2000, 'the dialog closing');
}

async function OpenKeys(page) {
  await page.locator('.menu > button', {hasText: 'ｹﾞｰﾑ'}).click();
  await page.locator('.menu.open .items button', {hasText: 'ｷｰ設定...'}).click();
  await WaitFor(page, () => document.getElementById('keys').open, null, 2000, 'the key dialog');
}

function Cell(page, player, move, column) {
  return page.locator(`#keys .cell[data-player="${player}"][data-move="${move}"][data-column="${column}"]`);
}

const requests = (page) => page.evaluate(() => KNL.requests());
const WALK_LEFT = 0, KICK = 3, SPECIAL = 5;

describe('key settings', () => {
  test('a key chosen in the dialog walks, and a reload keeps it', async () => {
    const page = await web.browser.newPage({viewport: {width: 1280, height: 900}});
    await page.goto(web.server.address);
    await Started(page);
    await OpenKeys(page);
    assert.equal(await Cell(page, 0, WALK_LEFT, 0).textContent(), 'keypad 4');
    assert.equal(await Cell(page, 1, 2, 0).textContent(), 'X');
    assert.equal(await Cell(page, 0, 2, 2).textContent(), 'South button');

    await Cell(page, 0, WALK_LEFT, 0).click();
    assert.equal(await Cell(page, 0, WALK_LEFT, 0).textContent(), 'press a key (Esc: keep)');
    await page.keyboard.press('KeyJ');
    assert.equal(await Cell(page, 0, WALK_LEFT, 0).textContent(), 'J');
    assert.equal(await page.locator('#keys-note').textContent(), 'J is Player 1\'s walk left');
    // A key of Player 2 moves, and the note says so.
    await Cell(page, 0, KICK, 1).click();
    await page.keyboard.press('KeyX');
    assert.equal(await page.locator('#keys-note').textContent(), 'X was Player 2\'s punch; now Player 1\'s kick');
    assert.equal(await Cell(page, 1, 2, 0).textContent(), '');
    // Esc gives up the wait; the dialog stays open.
    await Cell(page, 0, SPECIAL, 0).click();
    await page.keyboard.press('Escape');
    assert.equal(await Cell(page, 0, SPECIAL, 0).textContent(), 'keypad 7');
    assert.equal(await page.evaluate(() => document.getElementById('keys').open), true);
    await CloseKeys(page, '#keys-ok');

    // J walks Player 1 left in a bout; keypad 4 plays nothing now.
    await page.keyboard.press('F2');
    await page.waitForTimeout(70 * 15);
    const from = (await page.evaluate(() => KNL.fighters()))[0];
    await page.keyboard.down('KeyJ');
    assert.deepEqual(await requests(page), [1, 0]);
    await WaitFor(page, (from) => (KNL.fighters() ?? [from])[0] <= from - 16, from, 3000, 'Player 1 walking left');
    await page.keyboard.up('KeyJ');
    await page.keyboard.down('Numpad4');
    assert.deepEqual(await requests(page), [0, 0]);
    await page.keyboard.up('Numpad4');

    await page.reload();
    await Started(page);
    await page.keyboard.down('KeyJ');
    assert.deepEqual(await requests(page), [1, 0], 'J still walks left after the reload');
    await page.keyboard.up('KeyJ');
    await page.keyboard.down('KeyX');
    assert.deepEqual(await requests(page), [4, 0], 'and X kicks for Player 1');
    await page.keyboard.up('KeyX');
    await OpenKeys(page);
    assert.equal(await Cell(page, 0, WALK_LEFT, 0).textContent(), 'J');
    await CloseKeys(page, '#keys-cancel');
    await page.close();
  });

  test('the laptop preset, the defaults, and Cancel', async () => {
    const page = await web.browser.newPage();
    await page.goto(web.server.address);
    await Started(page);
    await OpenKeys(page);
    await page.locator('#keys-laptop').click();
    assert.equal(await Cell(page, 0, WALK_LEFT, 0).textContent(), '←');
    assert.equal(await Cell(page, 0, SPECIAL, 0).textContent(), 'I');
    await CloseKeys(page, '#keys-cancel');
    await page.keyboard.down('ArrowLeft');
    assert.deepEqual(await requests(page), [0, 0], 'Cancel keeps the keys');
    await page.keyboard.up('ArrowLeft');

    await OpenKeys(page);
    await page.locator('#keys-laptop').click();
    await CloseKeys(page, '#keys-ok');
    // Both players at once on a keyboard without a keypad.
    await page.keyboard.down('ArrowRight');
    await page.keyboard.down('KeyD');
    assert.deepEqual(await requests(page), [2, 1]);
    await page.keyboard.down('KeyK');
    assert.deepEqual(await requests(page), [4, 1]);
    await page.keyboard.up('KeyK');
    await page.keyboard.up('KeyD');
    await page.keyboard.up('ArrowRight');

    await OpenKeys(page);
    await page.locator('#keys-defaults').click();
    assert.equal(await Cell(page, 0, WALK_LEFT, 0).textContent(), 'keypad 4');
    await page.keyboard.press('Escape');  // no cell waits: Esc is Cancel
    await WaitFor(page, () => document.body.dataset.keys === 'closed', null, 2000, 'Esc closing the dialog');
    await page.keyboard.down('ArrowLeft');
    assert.deepEqual(await requests(page), [1, 0], 'the laptop keys stay');
    await page.keyboard.up('ArrowLeft');
    await page.close();
  });

  test('broken kept keys give the defaults and one line on the console', async () => {
    const cases = [
      {name: 'garbage', text: '\u0089PNG\r\n', line: 'karstenelumdra: the kept keys: line 1: no "=" in'},
      {name: 'a key twice', text: '1p.punch = KeyJ\n1p.kick = KeyJ\n',
       line: 'karstenelumdra: the kept keys: KeyJ is bound twice: Player 1\'s punch and Player 1\'s kick; ' +
             'playing with the default keys'},
      {name: 'huge', text: '#'.repeat(100000), line: 'karstenelumdra: the kept keys: longer than 16384 bytes'},
    ];
    for (const c of cases) {
      const page = await web.browser.newPage();
      const warnings = [];
      page.on('console', (m) => {
        if (m.type() === 'warning') warnings.push(m.text());
      });
      await page.goto(web.server.address);
      await Started(page);
      await page.evaluate((text) => localStorage.setItem('karstenelumdra.keys', text), c.text);
      warnings.length = 0;
      await page.reload();
      await Started(page);
      const ours = warnings.filter((w) => w.startsWith('karstenelumdra:'));
      assert.equal(ours.length, 1, `${c.name}: ${ours.join(' | ')}`);
      assert.ok(ours[0].startsWith(c.line), `${c.name}: ${ours[0]}`);
      await page.keyboard.down('Numpad4');
      assert.deepEqual(await requests(page), [1, 0], `${c.name}: the default keys`);
      await page.keyboard.up('Numpad4');
      await page.close();
    }
  });
});
