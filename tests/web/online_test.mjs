// The page online in Debian's chromium, through a relay on 127.0.0.1: two
// pages meet in a room, from the address and from the "ﾈｯﾄ" menu, and play
// the simulator's offline bout tick for tick (window.knlTrace()); a page and
// the simulator do too, either making the room, also over the simulator's
// delayed link; a relay that stops mid-bout and one that cannot be reached
// each give the page its line and its own selection screen back, still moving.
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {CanvasRgb, RELAY, SIM, SKIPPED, SkipWithoutPage, StartRelay, UseServerAndBrowser, WaitFor}
  from './support.mjs';

SkipWithoutPage();
for (const program of [RELAY, SIM]) {
  if (!fs.existsSync(program)) {
    console.log(`skipped: ${program} is missing (build it with cmake --build build)`);
    process.exit(SKIPPED);
  }
}

const web = UseServerAndBrowser();
let relay = null;
before(async () => { relay = await StartRelay(); });
after(async () => { await relay?.stop(); });

// Each side's half of a short bout, in its own player's key codes.
const P1_KEYS = '3 down 100\n14 up 100\n16 down 97\n18 up 97\n25 down 98\n27 up 98\n';
const P2_KEYS = '5 down 71\n15 up 71\n17 down 88\n19 up 88\n26 down 69\n29 up 69\n';
const STOP = 40;

async function OpenPage(query, routes = {}) {
  const page = await web.browser.newPage();
  for (const [name, body] of Object.entries(routes)) {
    await page.route(`**/${name}`, (r) => r.fulfill({status: 200, body}));
  }
  await page.goto(`${web.server.address}${query}`);
  await WaitFor(page, () => document.body.dataset.started === 'true', null, 5000, 'start-up');
  return page;
}

async function Choose(page, menu, item) {
  await page.locator('.menu > button', {hasText: menu}).click();
  await page.locator('.menu.open .items button', {hasText: item}).click();
}

const RoomCode = (page) => page.evaluate(() => document.body.dataset.roomCode || '');
const Trace = (page) => page.evaluate(() => window.knlTrace());

function OfflineTrace(args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'knl-online-'));
  try {
    const keys = path.join(dir, 'bout.keys');
    fs.writeFileSync(keys, P1_KEYS + P2_KEYS);
    return execFileSync(SIM, [...args, '--keys', keys, '--trace'],
                        {cwd: path.dirname(SIM), encoding: 'utf8', timeout: 30000});
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// The simulator as the other side, writing its confirmed trace; resolves
// `room` with the code once a creating one says it.
function StartSim(args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'knl-sim-'));
  const keys = path.join(dir, 'side.keys');
  fs.writeFileSync(keys, args.includes('--create-room') ? P1_KEYS : P2_KEYS);
  const sim = spawn(SIM, [...args, '--relay', `127.0.0.1:${relay.udp}`, '--keys', keys, '--trace'],
                    {cwd: path.dirname(SIM), stdio: ['ignore', 'pipe', 'pipe']});
  let out = '';
  let err = '';
  sim.stdout.on('data', (chunk) => { out += chunk; });
  let told = null;
  const room = new Promise((resolve) => { told = resolve; });
  sim.stderr.on('data', (chunk) => {
    err += chunk;
    const found = err.match(/room ([2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4})/);
    if (found) told(found[1]);
  });
  const ended = new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      sim.kill();
      reject(new Error(`the simulator did not end within 40 s: ${err}`));
    }, 40000);
    sim.on('exit', (code) => {
      clearTimeout(timer);
      fs.rmSync(dir, {recursive: true, force: true});
      resolve({code, out, err});
    });
  });
  return {room, ended};
}

const OFFLINE_ARGS = ['--seed', '7', '--p1', 'zan', '--p2', 'myu', '--select-ticks', '3', '--ticks', String(STOP)];

describe('online', () => {
  test('two pages meet by the address and play the simulator\'s offline bout, tick for tick', async () => {
    const relayAt = `relay=ws://127.0.0.1:${relay.ws}`;
    const host = await OpenPage(`?${relayAt}&seed=7&p1=zan&select-ticks=3&keys=p1.keys&stop=${STOP}&room=create`,
                                {'p1.keys': P1_KEYS});
    await WaitFor(host, () => Boolean(document.body.dataset.roomCode), null, 5000, 'the room\'s code');
    const code = await RoomCode(host);
    assert.match(code, /^[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}$/);
    assert.equal(await host.locator('#room-code').inputValue(), code);
    assert.match(await host.title(), / — ﾈｯﾄ 1P, room /);
    const guest = await OpenPage(`?${relayAt}&p2=myu&keys=p2.keys&room=${code.toLowerCase()}`, {'p2.keys': P2_KEYS});
    await WaitFor(guest, () => window.knlTrace().includes('"tick":3,'), null, 10000, 'the bout');
    assert.match(await host.title(), / — ﾈｯﾄ 1P, (\d+ ms|waiting), relay$/);
    assert.match(await guest.title(), / — ﾈｯﾄ 2P, (\d+ ms|waiting), relay$/);
    const last = `"tick":${STOP},`;
    for (const page of [host, guest]) {
      await WaitFor(page, (last) => window.knlTrace().includes(last), last, 30000, `tick ${STOP} confirmed`);
    }
    const offline = OfflineTrace(['--seed', '7', '--p1', 'zan', '--p2', 'myu', '--select-ticks', '3',
                                  '--ticks', String(STOP)]);
    assert.equal(await Trace(host), offline);
    assert.equal(await Trace(guest), offline);
    await host.close();
    await guest.close();
  });

  test('a page joins the simulator\'s room and both keep the offline bout\'s trace', async () => {
    const sim = StartSim(['--create-room', '--seed', '7', '--p1', 'zan', '--select-ticks', '3',
                          '--ticks', String(STOP)]);
    const code = await Promise.race([sim.room, sim.ended.then((r) => { throw new Error(r.err); })]);
    const page = await OpenPage(`?relay=ws://127.0.0.1:${relay.ws}&p2=myu&keys=p2.keys&room=${code}`,
                                {'p2.keys': P2_KEYS});
    const {code: status, out, err} = await sim.ended;
    assert.equal(status, 0, err);
    const offline = OfflineTrace(OFFLINE_ARGS);
    assert.equal(out, offline);
    await WaitFor(page, (n) => window.knlTrace().length >= n, offline.length, 10000, 'the page\'s whole trace');
    assert.equal(await Trace(page), offline);
    await page.close();
  });

  test('the simulator joins a page\'s room over its delayed link and both keep the offline bout\'s trace',
       async () => {
    const page = await OpenPage(`?relay=ws://127.0.0.1:${relay.ws}&seed=7&p1=zan&select-ticks=3&keys=p1.keys` +
                                `&stop=${STOP}&room=create`, {'p1.keys': P1_KEYS});
    await WaitFor(page, () => Boolean(document.body.dataset.roomCode), null, 5000, 'the room\'s code');
    const sim = StartSim(['--join-room', await RoomCode(page), '--p2', 'myu', '--net-delay', '60',
                          '--net-jitter', '20']);
    const {code: status, out, err} = await sim.ended;
    assert.equal(status, 0, err);
    const offline = OfflineTrace(OFFLINE_ARGS);
    assert.equal(out, offline);
    assert.equal(await Trace(page), offline);
    await page.close();
  });

  test('a relay stopped mid-bout is a line in both pages and their own selection screen again', async () => {
    const own = await StartRelay();
    try {
      const relayAt = `?relay=ws://127.0.0.1:${own.ws}`;
      const host = await OpenPage(relayAt);
      await Choose(host, 'ﾈｯﾄ', 'ﾙｰﾑ作成');
      await WaitFor(host, () => Boolean(document.body.dataset.roomCode), null, 5000, 'the room\'s code');
      const code = await host.locator('#room-code').inputValue();
      assert.equal(code, await RoomCode(host));
      assert.match(await host.locator('#room-relay').textContent(), new RegExp(`relay ws://127.0.0.1:${own.ws}`));

      const guest = await OpenPage(relayAt);
      await Choose(guest, 'ﾈｯﾄ', 'ﾙｰﾑ参加...');
      await guest.locator('#join-code').fill(code.replace('-', ''));
      await guest.locator('#join-ok').click();
      for (const page of [host, guest]) {
        await WaitFor(page, () => document.body.dataset.net === 'connected', null, 10000, 'the session');
      }
      assert.equal(await host.locator('#room').isVisible(), false, 'the code\'s box closes once the guest is in');
      assert.equal(await guest.locator('.menu[data-control="setc"] > button').isDisabled(), true,
                   'the computer is the creator\'s');
      await host.keyboard.press('F2');
      for (const page of [host, guest]) {
        await WaitFor(page, () => window.knlTrace().includes('"tick":5,'), null, 10000, 'the bout');
      }
      await own.stop();
      for (const page of [host, guest]) {
        await WaitFor(page, () => document.body.dataset.net === 'offline', null, 10000, 'the page going offline');
        assert.equal(await page.evaluate(() => document.body.dataset.netMessage), 'the connection to the relay closed');
        assert.equal(await page.locator('#net-message').textContent(), 'the connection to the relay closed');
        assert.equal(await page.locator('.menu[data-control="game"] .items button').first().isDisabled(), false,
                     'ｽﾀｰﾄ is the page\'s own again');
        // The selection screen's fighters keep moving: not a frozen canvas.
        const before = await CanvasRgb(page);
        let moved = false;
        for (let i = 0; i < 10 && !moved; ++i) {
          await page.waitForTimeout(35);
          moved = !before.equals(await CanvasRgb(page));
        }
        assert.ok(moved, 'the selection screen stands still');
        assert.doesNotMatch(await page.title(), /ﾈｯﾄ/);
      }
      await host.close();
      await guest.close();
    } finally {
      await own.stop();
    }
  });

  test('a relay that cannot be reached and a code nobody made are each a line in the page; a room given up is not',
       async () => {
    const page = await OpenPage('?relay=ws://127.0.0.1:9');
    await Choose(page, 'ﾈｯﾄ', 'ﾙｰﾑ作成');
    await WaitFor(page, () => Boolean(document.body.dataset.netMessage), null, 10000, 'the message');
    assert.equal(await page.evaluate(() => document.body.dataset.netMessage),
                 'the relay at ws://127.0.0.1:9 cannot be reached');
    assert.equal(await page.evaluate(() => document.body.dataset.net), 'offline');
    await page.close();

    const other = await OpenPage(`?relay=ws://127.0.0.1:${relay.ws}`);
    // A room given up: its box's Cancel, and the page is offline without a word.
    await Choose(other, 'ﾈｯﾄ', 'ﾙｰﾑ作成');
    await WaitFor(other, () => Boolean(document.body.dataset.roomCode), null, 5000, 'the room\'s code');
    await other.locator('#room-cancel').click();
    await WaitFor(other, () => document.body.dataset.net === 'offline', null, 5000, 'the room given up');
    assert.equal(await other.evaluate(() => document.body.dataset.netMessage ?? ''), '');
    assert.equal(await other.title(), 'KARSTEneLUMDRA');
    await Choose(other, 'ﾈｯﾄ', 'ﾙｰﾑ参加...');
    await other.locator('#join-code').fill('K7QD-M2XA');
    await other.locator('#join-code').press('Enter');
    await WaitFor(other, () => Boolean(document.body.dataset.netMessage), null, 10000, 'the message');
    assert.equal(await other.evaluate(() => document.body.dataset.netMessage),
                 'no room has this code (mistyped, or expired)');
    await Choose(other, 'ﾈｯﾄ', 'ﾙｰﾑ参加...');
    await other.locator('#join-code').fill('K7QD');
    await other.locator('#join-ok').click();
    await WaitFor(other, () => document.body.dataset.netMessage === 'a room\'s code is 8 letters such as K7QD-M2XA',
                  null, 2000, 'the code refused');
    await other.close();
  });
});
