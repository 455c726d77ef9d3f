// The game's web page in Debian's chromium: start-up, replays that match the
// native simulator to the pixel, the menus, a bout played by key presses,
// the keyboard when the page loses focus, a broken sprite sheet, and gamepads.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, describe, test} from 'node:test';
import {CanvasRgb, Difference, SIM, SimulatorFrame, SkipWithoutPage, UseServerAndBrowser, WaitFor}
  from './support.mjs';

SkipWithoutPage();

const TICK_BOUND_MS = 70 * 400;
const web = UseServerAndBrowser();

async function OpenPage(query = '', routes = {}) {
  const page = await web.browser.newPage({viewport: {width: 1280, height: 900}});
  for (const [name, fulfil] of Object.entries(routes)) await page.route(`**/${name}`, fulfil);
  await page.goto(`${web.server.address}${query}`);
  return page;
}

async function Started(page) {
  await WaitFor(page, () => document.body.dataset.started === 'true', null, 5000, 'start-up');
}

// One menu item, chosen as a user does: the top menu, then the item.
async function Choose(page, menu, item) {
  await page.locator('.menu > button', {hasText: menu}).click();
  await page.locator('.menu.open .items button', {hasText: item}).click();
}

function Checked(page, menu, item) {
  return page.locator(`.menu[data-control="${menu}"] .items button`, {hasText: item}).getAttribute('aria-checked');
}

// The label under a fighter (x from X - 16, y 192..231): name, control and wins.
async function Label(page, p) {
  const x = p === 0 ? 336 : 208;
  return page.evaluate((x) => Array.from(
    document.getElementById('Main').getContext('2d').getImageData(x, 192, 120, 40).data).join(','), x);
}

async function NextSelectTicks(page, n) {
  await page.waitForTimeout(70 * n + 50);
}

describe('start-up', () => {
  // How soon it shows is a figure the figures test reports; here only what shows.
  test('the page starts on the selection screen with its heading and its menus', async () => {
    const page = await web.browser.newPage();
    await page.goto(web.server.address);
    await WaitFor(page, () => document.body.dataset.started === 'true' && document.body.dataset.firstFrameMs,
                  null, 10000, 'the selection screen');
    // The heading is white text at (208, 48).
    const white = await page.evaluate(() => {
      const data = document.getElementById('Main').getContext('2d').getImageData(208, 48, 400, 16).data;
      let n = 0;
      for (let i = 0; i < data.length; i += 4) n += data[i] === 255 && data[i + 1] === 255 && data[i + 2] === 255;
      return n;
    });
    assert.ok(white > 100, `the heading shows only ${white} white pixels`);
    assert.deepEqual(await page.locator('.menu > button').allTextContents(), ['ｹﾞｰﾑ', 'ｺﾝﾋﾟｭｰﾀ', 'ﾌﾟﾚｲﾔｰ1', 'ﾌﾟﾚｲﾔｰ2', 'ﾈｯﾄ']);
    await page.close();
  });

  test('the picture is enlarged by the largest whole factor of device pixels that fits', async () => {
    const cases = [
      {width: 1400, height: 900, scale: 1, factor: 2},
      {width: 600, height: 500, scale: 1, factor: 1},
      {width: 700, height: 500, scale: 2, factor: 2},
      {width: 1000, height: 700, scale: 1.5, factor: 2},
      {width: 1400, height: 1000, scale: 1.25, factor: 2},
    ];
    for (const c of cases) {
      const page = await web.browser.newPage({viewport: {width: c.width, height: c.height}, deviceScaleFactor: c.scale});
      await page.goto(web.server.address);
      await Started(page);
      const shown = await page.evaluate(() => {
        const box = document.getElementById('Main').getBoundingClientRect();
        return {width: box.width * devicePixelRatio, height: box.height * devicePixelRatio,
                rendering: getComputedStyle(document.getElementById('Main')).imageRendering};
      });
      const label = `${c.width} x ${c.height} at ${c.scale}`;
      assert.ok(Math.abs(shown.width - 640 * c.factor) < 0.01, `${label}: ${shown.width} device pixels wide`);
      assert.ok(Math.abs(shown.height - 400 * c.factor) < 0.01, `${label}: ${shown.height} device pixels high`);
      assert.equal(shown.rendering, 'pixelated', label);
      await page.close();
    }
  });

  test('a broken or missing sheet shows the loader\'s message in the page', async () => {
    const cases = [
      {name: 'not a bitmap', fulfil: (r) => r.fulfill({status: 200, body: 'GIF89a'}), message: 'KNLumdra.bmp: not a BMP file'},
      {name: 'truncated', fulfil: (r) => r.fulfill({status: 200, body: 'BM\0\0'}), message: 'KNLumdra.bmp: truncated file header'},
      {name: 'missing', fulfil: (r) => r.fulfill({status: 404, body: ''}),
       message: `KNLumdra.bmp: file not found in ${web.server.address}; put "KNLumdra.bmp" beside the page, as make web does in build-web/`},
    ];
    for (const c of cases) {
      const page = await OpenPage('', {'KNLumdra.bmp': c.fulfil});
      await WaitFor(page, () => document.body.dataset.error, null, 5000, `the message for a ${c.name} sheet`);
      assert.equal(await page.locator('#error').textContent(), c.message, c.name);
      assert.equal(await page.locator('#Main').isVisible(), false, `${c.name}: the canvas gives way to the message`);
      assert.equal(await page.evaluate(() => document.body.dataset.started), undefined, c.name);
      await page.close();
    }
  });

  test('a bad replay parameter or key script is named in the page', async () => {
    const huge = Buffer.alloc(64 * 1024 * 1024 + 1, '#');
    const cases = [
      {query: '?p1=bob', message: '--p1 wants kotethu, myu or zan, not "bob"'},
      {query: '?keys=k.txt', keys: '1 down 100\n2 sideways 100\n', message: 'k.txt:2: expected'},
      {query: '?keys=k.txt', status: 404, message: 'k.txt: key script cannot be read (HTTP 404)'},
      {query: '?keys=k.txt', keys: huge, message: 'k.txt: key script is larger than 64 MiB'},
    ];
    for (const c of cases) {
      const routes = {'k.txt': (r) => r.fulfill({status: c.status ?? 200, body: c.keys ?? ''})};
      const page = await OpenPage(c.query, routes);
      await WaitFor(page, () => document.body.dataset.error, null, 10000, `the message for ${c.message}`);
      const text = await page.locator('#error').textContent();
      assert.ok(text.startsWith(c.message), `${text} should start with ${c.message}`);
      assert.equal(await page.evaluate(() => document.body.dataset.started), undefined, c.message);
      await page.close();
    }
  });

  // The page reads a key script with the simulator's own reader: the same
  // bound, the same message, and a large script plays.
  test('a key script reads in the page as in the simulator', async () => {
    let big = '';
    for (let t = 1; big.length < 2.1e6; ++t) big += `${t} down 100\n${t} up 100\n`;
    const cases = [
      {name: 'a NUL byte first', keys: Buffer.from('\x001 down 100\n', 'latin1')},
      {name: 'a bad second line', keys: '1 down 100\n2 sideways 100\n'},
      {name: 'past the bound', keys: Buffer.alloc(64 * 1024 * 1024 + 1, '#')},
      {name: '2.1 MB of keys', keys: big},
    ];
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'knl-script-'));
    try {
      for (const c of cases) {
        fs.writeFileSync(path.join(dir, 'k.txt'), c.keys);
        // From a folder without the sheet: the simulator finds its own.
        const sim = spawnSync(SIM, ['--keys', 'k.txt', '--ticks', '1', '--quiet'],
                              {cwd: dir, encoding: 'utf8', timeout: 60000});
        const simError = sim.stderr.replace(/^karstenelumdra-sim: /, '').trimEnd();
        const page = await OpenPage('?keys=k.txt', {'k.txt': (r) => r.fulfill({status: 200, body: c.keys})});
        await WaitFor(page, () => document.body.dataset.error || document.body.dataset.started, null, 20000,
                      `the page's start with ${c.name}`);
        const pageError = (await page.evaluate(() => document.body.dataset.error)) ?
          await page.locator('#error').textContent() : '';
        assert.equal(pageError, simError, c.name);
        assert.equal(sim.status, simError ? 2 : 0, `${c.name}: ${sim.stderr}`);
        await page.close();
      }
    } finally {
      fs.rmSync(dir, {recursive: true, force: true});
    }
  });
});

// Both players close in, then punch, kick, throw and use their specials.
const BOUT_KEYS = `
14 down 100
14 down 71
22 up 100
22 up 71
23 down 103
23 down 88
26 up 103
26 up 88
28 down 98
28 down 69
31 up 98
31 up 69
33 down 101
33 down 67
35 up 101
35 up 67
`;
const STOP = 42;

describe('replays', () => {
  const characters = ['kotethu', 'myu', 'zan'];
  const cases = [];
  for (const p1 of characters) {
    for (const p2 of characters) {
      cases.push({p1, p2, cpu: 'none', seed: 7 + cases.length});
      cases.push({p1, p2, cpu: 'watch', seed: 7 + cases.length});
    }
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'knl-keys-'));
  const keysFile = path.join(dir, 'bout.keys');
  fs.writeFileSync(keysFile, BOUT_KEYS);
  after(() => fs.rmSync(dir, {recursive: true, force: true}));

  async function Replay(c) {
    const query = `?seed=${c.seed}&p1=${c.p1}&p2=${c.p2}&cpu=${c.cpu}&select-ticks=3&keys=bout.keys&stop=${STOP}`;
    const page = await OpenPage(query, {'bout.keys': (r) => r.fulfill({status: 200, body: BOUT_KEYS})});
    try {
      await WaitFor(page, (stop) => document.body.dataset.ticks === String(stop), STOP, TICK_BOUND_MS,
                    `fight tick ${STOP}`);
      // The timer stays stopped after the run's last tick.
      await page.waitForTimeout(150);
      assert.equal(await page.evaluate(() => document.body.dataset.ticks), String(STOP));
      return await CanvasRgb(page);
    } finally {
      await page.close();
    }
  }

  test('after the last tick the canvas is the simulator\'s frame, for every pair with keys and watching', async () => {
    // A few pages at once keep the run short; each plays at the timers' own 70 ms.
    const failures = [];
    for (let i = 0; i < cases.length; i += 6) {
      const batch = cases.slice(i, i + 6);
      const canvases = await Promise.all(batch.map(Replay));
      batch.forEach((c, k) => {
        const frame = SimulatorFrame(['--seed', String(c.seed), '--p1', c.p1, '--p2', c.p2, '--cpu', c.cpu,
                                      '--select-ticks', '3', '--keys', keysFile], STOP);
        const diff = Difference(canvases[k], frame);
        if (diff) failures.push(`${c.p1} vs ${c.p2}, ${c.cpu}, seed ${c.seed}: ${diff}`);
      });
    }
    assert.deepEqual(failures, []);
  });
});

describe('menus', () => {
  test('the menus change characters and control mode, and lock during a bout', async () => {
    const page = await OpenPage();
    await Started(page);
    await NextSelectTicks(page, 2);
    const before = await Label(page, 0);
    await Choose(page, 'ﾌﾟﾚｲﾔｰ1', 'ZAN');
    assert.equal(await Checked(page, 'setp1', 'ZAN'), 'true');
    assert.equal(await Checked(page, 'setp1', 'KOTETHU'), 'false');
    assert.equal(await Checked(page, 'setp2', 'KOTETHU'), 'true');
    await NextSelectTicks(page, 2);
    const zan = await Label(page, 0);
    assert.notEqual(zan, before, 'the label under Player 1 names ZAN');

    await Choose(page, 'ｺﾝﾋﾟｭｰﾀ', 'ｳｫｯﾁ');
    assert.equal(await Checked(page, 'setc', 'ｳｫｯﾁ'), 'true');
    assert.equal(await Checked(page, 'setc', 'なし'), 'false');
    await NextSelectTicks(page, 2);
    assert.notEqual(await Label(page, 0), zan, 'the label under Player 1 says the computer plays it');

    // The same item again keeps its mark.
    await Choose(page, 'ｺﾝﾋﾟｭｰﾀ', 'ｳｫｯﾁ');
    assert.equal(await Checked(page, 'setc', 'ｳｫｯﾁ'), 'true');

    await page.keyboard.press('F2');
    await WaitFor(page, () => Number(document.body.dataset.ticks) > 0, null, 2000, 'the first fight tick');
    for (const menu of ['ｺﾝﾋﾟｭｰﾀ', 'ﾌﾟﾚｲﾔｰ1', 'ﾌﾟﾚｲﾔｰ2']) {
      assert.equal(await page.locator('.menu > button', {hasText: menu}).isDisabled(), true, menu);
    }
    await page.locator('.menu > button', {hasText: 'ｹﾞｰﾑ'}).click();
    assert.equal(await page.locator('.items button', {hasText: 'ｽﾀｰﾄ'}).isDisabled(), true);
    assert.equal(await page.locator('.items button', {hasText: '終了'}).isDisabled(), false);
    assert.equal(await page.locator('.items button', {hasText: 'ｽﾀｰﾄ'}).textContent(), 'ｽﾀｰﾄF2');
    await page.keyboard.press('Escape');

    // 終了 ends the game at once and leaves a screen to start again from.
    await page.keyboard.press('F4');
    await WaitFor(page, () => document.body.dataset.ended === 'true', null, 2000, 'the end');
    const ticks = await page.evaluate(() => document.body.dataset.ticks);
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => document.body.dataset.ticks), ticks, 'no tick runs after the end');
    assert.equal(await page.locator('#ended').isVisible(), true);
    await page.locator('#again').click();
    await Started(page);
    await page.close();
  });
});

describe('keys', () => {
  test('held keys, repeats and a lost focus, by physical key', async () => {
    const page = await OpenPage();
    await Started(page);
    const requests = () => page.evaluate(() => KNL.requests());
    await page.evaluate(() => {
      window.kept = [];
      window.addEventListener('keydown', (e) => window.kept.push(e.defaultPrevented));
    });
    await page.keyboard.down('Numpad6');
    await page.keyboard.down('KeyG');
    assert.deepEqual(await requests(), [2, 2]);
    // Hold keypad 6, hold keypad 1, let go of 6: Player 1 stands until 1 repeats.
    await page.keyboard.down('Numpad1');
    await page.keyboard.up('Numpad6');
    assert.deepEqual(await requests(), [0, 2]);
    await page.keyboard.down('Numpad1');  // a repeat of the held key
    assert.deepEqual(await requests(), [3, 2]);
    assert.ok((await page.evaluate(() => window.kept)).every(Boolean), 'the game keys do not act on the page');

    // The page loses the keyboard: every held key is let go.
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    assert.deepEqual(await requests(), [0, 0]);
    await page.keyboard.up('Numpad1');
    await page.keyboard.up('KeyG');
    // Keys outside the map change nothing.
    await page.keyboard.down('Numpad3');
    await page.keyboard.down('KeyH');
    assert.deepEqual(await requests(), [0, 0]);
    await page.close();
  });

  test('a bout played by key presses ends in the dialog and a win', async () => {
    const page = await OpenPage();
    await Started(page);
    await NextSelectTicks(page, 2);
    const before = [await Label(page, 0), await Label(page, 1)];
    // Player 1 walks up to Player 2 for about 18 ticks (the first 13 are the
    // FIGHT banner), then kicks until the bout is over.
    await page.keyboard.press('F2');
    await page.keyboard.down('Numpad4');
    await page.waitForTimeout(70 * 18);
    await page.keyboard.up('Numpad4');
    await page.keyboard.down('Numpad2');
    await WaitFor(page, () => document.getElementById('message').open, null, 60000, 'the end of the bout');
    assert.equal(await page.locator('#message-title').textContent(), 'KARSTEneLUMDRA');
    assert.equal(await page.locator('#message-text').textContent(), 'P l a y e r 1  WIN !!');
    // The game waits for OK: no tick runs, and the key let go meanwhile cannot stick.
    const ticks = await page.evaluate(() => document.body.dataset.ticks);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => document.body.dataset.ticks), ticks);
    await page.keyboard.up('Numpad2');
    await page.locator('#message-ok').click();
    await WaitFor(page, () => !document.querySelector('.menu[data-control="setc"] > button').disabled, null, 2000,
                  'the menus coming back');
    assert.deepEqual(await page.evaluate(() => KNL.requests()), [0, 0], 'the held keys were let go when the dialog opened');
    await NextSelectTicks(page, 2);
    const changed = (a, b) => {
      const old = b.split(',');
      return a.split(',').filter((v, i) => v !== old[i]).length;
    };
    assert.ok(changed(await Label(page, 0), before[0]) > 0, 'Player 1\'s label counts the win');
    assert.equal(changed(await Label(page, 1), before[1]), 0, 'Player 2\'s label stays as it was');
    await page.close();
  });
});

// Stand-in gamepads in the "standard" layout: navigator.getGamepads() shows
// them, and plugging one in or out sends the browser's event.
function FakePads() {
  const slots = [null, null, null, null];
  const announce = (type, pad) => {
    const event = new Event(type);
    Object.defineProperty(event, 'gamepad', {value: pad});
    window.dispatchEvent(event);
  };
  Object.defineProperty(Navigator.prototype, 'getGamepads', {configurable: true, value: () => slots.slice()});
  window.fakePads = {
    plug(index) {
      slots[index] = {index, id: `fake pad ${index}`, connected: true, mapping: 'standard', timestamp: 0,
                      buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0})),
                      axes: [0, 0, 0, 0]};
      announce('gamepadconnected', slots[index]);
    },
    unplug(index) {
      const pad = slots[index];
      slots[index] = null;
      pad.connected = false;
      announce('gamepaddisconnected', pad);
    },
    button(index, button, down) {
      slots[index].buttons[button] = {pressed: down, touched: down, value: down ? 1 : 0};
    },
    stick(index, x) {
      slots[index].axes[0] = x;
    },
  };
}

describe('gamepads', () => {
  async function OpenPadPage() {
    const page = await web.browser.newPage();
    await page.addInitScript(FakePads);
    await page.goto(web.server.address);
    await Started(page);
    return page;
  }

  const pads = (page, what, ...args) => page.evaluate(([what, args]) => window.fakePads[what](...args), [what, args]);

  async function Requests(page, expected, what) {
    await WaitFor(page, (expected) => JSON.stringify(KNL.requests()) === JSON.stringify(expected), expected, 2000,
                  `${what}: requests ${JSON.stringify(expected)}`);
  }

  // The pads are read every few milliseconds: this is many readings.
  async function Unchanged(page, expected, what) {
    await page.waitForTimeout(150);
    await Requests(page, expected, what);
  }

  test('a button reaches its fighter, the stick walks past its dead zone, and unplugging stops the fighter',
       async () => {
         const page = await OpenPadPage();
         await pads(page, 'plug', 0);
         await WaitFor(page, () => document.title === 'KARSTEneLUMDRA — 1P: pad, 2P: keys', null, 2000, 'the title');
         await pads(page, 'button', 0, 0, true);  // south
         await Requests(page, [3, 0], 'south punches');
         await pads(page, 'button', 0, 0, false);
         await Requests(page, [0, 0], 'south let go');

         await pads(page, 'stick', 0, 0.3);
         await Unchanged(page, [0, 0], 'the stick inside a third of its way');
         await pads(page, 'stick', 0, 0.5);
         await Requests(page, [2, 0], 'the stick pushed right');
         await pads(page, 'stick', 0, 0.3);
         await Unchanged(page, [2, 0], 'the stick eased back, still outside a quarter');
         await pads(page, 'stick', 0, 0.2);
         await Requests(page, [0, 0], 'the stick inside a quarter');

         await pads(page, 'stick', 0, -0.9);
         await Requests(page, [1, 0], 'the stick pushed left');
         await pads(page, 'unplug', 0);
         await Requests(page, [0, 0], 'the pad unplugged mid-walk');
         await WaitFor(page, () => document.title === 'KARSTEneLUMDRA', null, 2000, 'the title without pads');
         await page.close();
       });

  test('two pads play at once, a third waits, and Start begins a bout', async () => {
    const page = await OpenPadPage();
    for (const index of [0, 1, 2]) await pads(page, 'plug', index);
    await WaitFor(page, () => document.title === 'KARSTEneLUMDRA — 1P: pad, 2P: pad', null, 2000, 'the title');
    await pads(page, 'button', 0, 14, true);  // D-pad left
    await pads(page, 'button', 1, 3, true);   // north
    await Requests(page, [1, 11], 'both pads held');
    await pads(page, 'button', 2, 1, true);
    await Unchanged(page, [1, 11], 'the third pad');
    await pads(page, 'button', 2, 9, true);
    await page.waitForTimeout(150);
    assert.equal(await page.evaluate(() => document.body.dataset.ticks), '0', 'the waiting pad\'s Start');
    await pads(page, 'button', 1, 9, true);
    await WaitFor(page, () => Number(document.body.dataset.ticks) > 0, null, 2000, 'the bout begun by Start');
    await page.close();
  });
});
