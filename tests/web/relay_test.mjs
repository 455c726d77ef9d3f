// The relay's WebSocket port from Debian's chromium: a page served over http
// opens it as a page would, meets another page or a desktop's UDP socket in a
// room, their datagrams pass both ways one binary message each, and a relay
// that stops closes the page's socket.
import assert from 'node:assert/strict';
import dgram from 'node:dgram';
import {after, before, describe, test} from 'node:test';
import {SkipWithoutPage, StartRelay, UseServerAndBrowser} from './support.mjs';

SkipWithoutPage();

const web = UseServerAndBrowser();

let relay = null;
before(async () => { relay = await StartRelay(); });
after(async () => { if (relay && relay.process.exitCode === null) await relay.stop(); });

// The relay's requests, as the game writes them: "KNRL", version 1, the kind,
// big-endian numbers, padded with zeros to 48 bytes.
function Request(kind, code, nonce) {
  const bytes = new Uint8Array(48);
  bytes.set([0x4b, 0x4e, 0x52, 0x4c, 1, kind]);
  let at = 6;
  if (kind !== 1) {
    for (let i = 4; i >= 0; --i) bytes[at++] = Number((BigInt(code) >> BigInt(8 * i)) & 0xffn);
  }
  for (let i = 7; i >= 0; --i) bytes[at++] = Number((BigInt(nonce) >> BigInt(8 * i)) & 0xffn);
  return bytes;
}
const Kind = (bytes) => bytes[5];
const CodeOf = (bytes) => bytes.slice(6, 11).reduce((code, b) => code * 256 + b, 0);

// In the page: two sockets meet in a room and pass datagrams; or one waits for a desktop.
async function OpenPage() {
  const page = await web.browser.newPage();
  await page.goto(web.server.address);
  await page.evaluate(() => {
    window.relaySockets = [];
    window.OpenRelay = (url) => new Promise((resolve, reject) => {
      const socket = new WebSocket(url);
      socket.binaryType = 'arraybuffer';
      const entry = {socket, got: [], closed: false};
      socket.onmessage = (e) => { if (e.data instanceof ArrayBuffer) entry.got.push(Array.from(new Uint8Array(e.data))); };
      socket.onclose = () => { entry.closed = true; };
      socket.onopen = () => { window.relaySockets.push(entry); resolve(window.relaySockets.length - 1); };
      socket.onerror = () => reject(new Error('no connection'));
    });
    window.SendRelay = (n, bytes) => window.relaySockets[n].socket.send(new Uint8Array(bytes));
    window.NextRelay = (n) => window.relaySockets[n].got.shift() ?? null;
    window.RelayClosed = (n) => window.relaySockets[n].closed;
  });
  return page;
}

async function Next(page, n) {
  const handle = await page.waitForFunction((n) => window.relaySockets[n].got.length > 0, n,
                                            {timeout: 5000, polling: 10});
  await handle.dispose();
  return page.evaluate((n) => window.NextRelay(n), n);
}

describe('relay', () => {
  test('two pages meet in a room and their datagrams pass both ways', async () => {
    const page = await OpenPage();
    const url = `ws://127.0.0.1:${relay.ws}`;
    const a = await page.evaluate((url) => window.OpenRelay(url), url);
    const b = await page.evaluate((url) => window.OpenRelay(url), url);
    await page.evaluate(([n, bytes]) => window.SendRelay(n, bytes), [a, Array.from(Request(1, 0, 11))]);
    const waiting = await Next(page, a);
    assert.equal(Kind(waiting), 5);
    const code = CodeOf(waiting);
    await page.evaluate(([n, bytes]) => window.SendRelay(n, bytes), [b, Array.from(Request(2, code, 12))]);
    assert.equal(Kind(await Next(page, b)), 6);
    assert.equal(Kind(await Next(page, a)), 6);
    await page.evaluate(([n, bytes]) => window.SendRelay(n, bytes), [a, [1, 2, 3]]);
    assert.deepEqual(await Next(page, b), [1, 2, 3]);
    await page.evaluate(([n, bytes]) => window.SendRelay(n, bytes), [b, [4, 5]]);
    assert.deepEqual(await Next(page, a), [4, 5]);
    await page.close();
  });

  test('a page and a desktop share a room; a relay that stops closes the page\'s socket', async () => {
    const page = await OpenPage();
    const n = await page.evaluate((url) => window.OpenRelay(url), `ws://127.0.0.1:${relay.ws}`);
    await page.evaluate(([n, bytes]) => window.SendRelay(n, bytes), [n, Array.from(Request(1, 0, 21))]);
    const code = CodeOf(await Next(page, n));

    const desktop = dgram.createSocket('udp4');
    await new Promise((resolve) => desktop.bind(0, '127.0.0.1', resolve));
    const received = [];
    desktop.on('message', (message) => received.push(Array.from(message)));
    const NextUdp = async () => {
      for (let i = 0; i < 250 && received.length === 0; ++i) await new Promise((r) => setTimeout(r, 20));
      return received.shift();
    };
    desktop.send(Request(2, code, 22), relay.udp, '127.0.0.1');
    const peer = await NextUdp();
    assert.equal(Kind(peer), 6);
    // No address to punch: a page is reached through the relay alone.
    assert.deepEqual(peer.slice(19, 31), new Array(12).fill(0));
    assert.equal(Kind(await Next(page, n)), 6);

    desktop.send(Uint8Array.from([9, 9, 9]), relay.udp, '127.0.0.1');
    assert.deepEqual(await Next(page, n), [9, 9, 9]);
    await page.evaluate(([n, bytes]) => window.SendRelay(n, bytes), [n, [7, 8]]);
    assert.deepEqual(await NextUdp(), [7, 8]);

    await relay.stop();
    const handle = await page.waitForFunction((n) => window.RelayClosed(n), n, {timeout: 5000, polling: 20});
    await handle.dispose();
    desktop.close();
    await page.close();
  });
});
