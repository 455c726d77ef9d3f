// The page against the installed game's window under Xvfb, through a relay on
// 127.0.0.1: the page makes the room, the window joins it by its code from
// the command line, the computer plays both fighters from the creator's
// setting, and the bout plays to its result on both; the page's confirmed
// trace is the simulator's offline run of the same settings.
import assert from 'node:assert/strict';
import {execFileSync, spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {SIM, SKIPPED, SOURCE_DIR, SkipWithoutPage, StartRelay, UseServerAndBrowser, WaitFor} from './support.mjs';

SkipWithoutPage();
const GAME = path.resolve(process.env.KNL_GAME ?? path.join(SOURCE_DIR, 'build', 'karstenelumdra'));
for (const tool of ['Xvfb', 'xdotool']) {
  if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) {
    console.log(`skipped: ${tool} is not installed (scripts/setup.sh installs xvfb and xdotool)`);
    process.exit(SKIPPED);
  }
}
if (!fs.existsSync(GAME)) {
  console.log(`skipped: ${GAME} is missing (the window is built with KNL_BUILD_APP)`);
  process.exit(SKIPPED);
}

const web = UseServerAndBrowser();
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'knl-window-'));
const children = [];
let relay = null;
let display = '';

before(async () => {
  relay = await StartRelay();
  const displayFile = path.join(work, 'display');
  const fd = fs.openSync(displayFile, 'w');
  children.push(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
                      {stdio: ['ignore', 'ignore', 'ignore', fd]}));
  fs.closeSync(fd);
  for (let i = 0; i < 100 && !display; ++i) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    display = fs.readFileSync(displayFile, 'utf8').trim();
  }
  assert.ok(display, 'Xvfb did not start');
});

after(async () => {
  for (const child of children) child.kill('SIGKILL');
  await relay?.stop();
  fs.rmSync(work, {recursive: true, force: true});
});

// The visible windows whose title matches.
function Windows(pattern) {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', pattern],
                          {env: {...process.env, DISPLAY: `:${display}`}, encoding: 'utf8'});
  return found.stdout.split('\n').filter(Boolean);
}

async function WaitForWindow(pattern, ms, what) {
  for (let waited = 0; waited < ms; waited += 100) {
    if (Windows(pattern).length) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${what} did not show within ${ms} ms`);
}

test('a page and the desktop window play a bout through a room to its result', async () => {
  const page = await web.browser.newPage();
  await page.goto(`${web.server.address}?relay=ws://127.0.0.1:${relay.ws}&seed=2&p1=zan&cpu=watch` +
                  '&select-ticks=3&room=create');
  await WaitFor(page, () => Boolean(document.body.dataset.roomCode), null, 10000, 'the room\'s code');
  const code = await page.evaluate(() => document.body.dataset.roomCode);

  const log = fs.openSync(path.join(work, 'window.log'), 'w');
  children.push(spawn(GAME, ['--join-room', code, '--relay', `127.0.0.1:${relay.udp}`],
                      {cwd: path.dirname(GAME), stdio: ['ignore', 'ignore', log],
                       env: {...process.env, DISPLAY: `:${display}`, QT_QPA_PLATFORM: 'xcb'}}));
  fs.closeSync(log);
  try {
    await WaitForWindow('^KARSTEneLUMDRA — ﾈｯﾄ 2P, [0-9]* ms, relay$', 20000, 'the window\'s connected title');
    // The creator's computer plays both fighters: the bout runs to its result by itself.
    await WaitFor(page, () => document.getElementById('message').open, null, 40000, 'the page\'s result');
    const result = await page.locator('#message-text').textContent();
    assert.ok(result.length > 0);
    await WaitForWindow('^KARSTEneLUMDRA$', 10000, 'the window\'s result box');
    await page.locator('#message-ok').click();
    await WaitFor(page, () => window.knlTrace().includes('"event":"end"'), null, 10000, 'the bout\'s end');
    const offline = execFileSync(SIM, ['--seed', '2', '--p1', 'zan', '--cpu', 'watch', '--select-ticks', '3',
                                       '--trace'], {cwd: path.dirname(SIM), encoding: 'utf8', timeout: 30000});
    assert.equal(await page.evaluate(() => window.knlTrace()), offline);
  } catch (e) {
    e.message += `\n--- the window's log:\n${fs.readFileSync(path.join(work, 'window.log'), 'utf8')}`;
    throw e;
  } finally {
    await page.close();
  }
});
