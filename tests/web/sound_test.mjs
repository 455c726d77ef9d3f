// The page's sound in Debian's chromium: "音" in the "ｹﾞｰﾑ" menu on F3, Web
// Audio started by the player's first key, a bout's banner heard, and sound
// turned off and on again during the bout; a sound started part-way in and
// stopped again by its id, as online play's corrections do, and silenced
// by "音".
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {SkipWithoutPage, UseServerAndBrowser, WaitFor} from './support.mjs';

SkipWithoutPage();

const web = UseServerAndBrowser();

async function OpenStarted() {
  const page = await web.browser.newPage();
  await page.goto(web.server.address);
  await WaitFor(page, () => document.body.dataset.started === 'true', null, 5000, 'start-up');
  return page;
}

function SoundItem(page) {
  return page.locator('.menu[data-control="game"] .items button', {hasText: '音'});
}

const Played = (page) => page.evaluate(() => Number(document.body.dataset.soundsPlayed ?? 0));

describe('sound', () => {
  test('"音" is a checked item of ｹﾞｰﾑ between ｽﾀｰﾄ and 終了, on F3', async () => {
    const page = await OpenStarted();
    const items = await page.locator('.menu[data-control="game"] .items button .caption').allTextContents();
    assert.deepEqual(items, ['ｽﾀｰﾄ', '音', 'ｷｰ設定...', '終了']);
    assert.equal(await SoundItem(page).getAttribute('role'), 'menuitemcheckbox');
    assert.equal(await SoundItem(page).getAttribute('aria-checked'), 'true', 'on by default');
    assert.equal(await SoundItem(page).locator('.key').textContent(), 'F3');
    await page.close();
  });

  test('audio starts at the first key; a bout is heard; F3 silences it and brings it back', async () => {
    const page = await OpenStarted();
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => document.body.dataset.audio), undefined, 'no sound before a key');

    await page.keyboard.press('KeyQ');  // no key of the game's: only a gesture
    await WaitFor(page, () => document.body.dataset.audio === 'running' && Number(document.body.dataset.soundsLoaded) > 0,
                  null, 5000, 'Web Audio running with the sounds loaded');

    await page.keyboard.press('F2');
    // The banner's F sounds on the third fight tick.
    await WaitFor(page, () => Number(document.body.dataset.soundsPlayed ?? 0) >= 1, null, 3000, 'the first letter');

    await page.keyboard.press('F3');
    assert.equal(await SoundItem(page).getAttribute('aria-checked'), 'false');
    assert.equal(await page.evaluate(() => document.body.dataset.sound), 'off');
    const silent = await Played(page);
    const ticks = await page.evaluate(() => Number(document.body.dataset.ticks));
    await WaitFor(page, (t) => Number(document.body.dataset.ticks) >= t + 4, ticks, 3000, 'four more fight ticks');
    assert.equal(await Played(page), silent, 'nothing is heard while sound is off');

    await page.keyboard.press('F3');
    assert.equal(await SoundItem(page).getAttribute('aria-checked'), 'true');
    await page.close();
  });

  test('a sound starts part-way in or not at all, stops by its id once, and leaves the table', async () => {
    const page = await OpenStarted();
    await page.keyboard.press('KeyQ');
    await WaitFor(page, () => document.body.dataset.audio === 'running' && Number(document.body.dataset.soundsLoaded) > 0,
                  null, 5000, 'Web Audio running with the sounds loaded');
    const started = await page.evaluate(() => {
      const id = KNL.startSound(0, 0, 960);
      const past = KNL.startSound(0, 0, 48000 * 600);  // a cut past the sound's end
      const playing = Number(document.body.dataset.voices);
      KNL.stopSound(id);
      KNL.stopSound(id);
      KNL.stopSound(12345);  // no such voice
      return {id, past, playing, stopped: Number(document.body.dataset.soundsStopped),
              left: Number(document.body.dataset.voices)};
    });
    assert.ok(started.id > 0, 'a voice id');
    assert.equal(started.past, 0, 'nothing left to play: no voice');
    assert.equal(started.playing, 1);
    assert.equal(started.stopped, 1, 'stopped once');
    assert.equal(started.left, 0);

    await page.evaluate(() => KNL.startSound(0, 0, 0));
    await WaitFor(page, () => document.body.dataset.voices === '0', null, 5000, 'the sound played to its end');

    // "音" off silences what still rings.
    const ringing = await page.evaluate(() => {
      KNL.startSound(0, 0, 0);
      KNL.startSound(0, 0, 0);
      return Number(document.body.dataset.voices);
    });
    assert.equal(ringing, 2);
    await page.keyboard.press('F3');
    assert.equal(await page.evaluate(() => document.body.dataset.voices), '0');
    assert.equal(await page.evaluate(() => Number(document.body.dataset.soundsStopped)), 3);
    await page.close();
  });
});
