// What the page's browser tests share: the page's own server, Debian's
// chromium through playwright-core, the native simulator's frames and the
// canvas's pixels.
import {spawn, execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before} from 'node:test';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

export const SOURCE_DIR = process.env.KNL_SOURCE_DIR ?? path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const WEB_BUILD = process.env.KNL_WEB_BUILD ?? path.join(SOURCE_DIR, 'build-web');
// The page the tests load: the players' page with the tests' hooks, which make web builds beside it.
export const TEST_PAGE = path.join(WEB_BUILD, 'test');
export const SIM = process.env.KNL_SIM ?? path.join(SOURCE_DIR, 'build', 'karstenelumdra-sim');
export const RELAY = process.env.KNL_RELAY ?? path.join(SOURCE_DIR, 'build', 'karstenelumdra-relay');
// CTest takes this exit status as "skipped".
export const SKIPPED = 77;

// Without a built page there is nothing to test: say so and skip.
export function SkipWithoutPage() {
  if (!fs.existsSync(path.join(TEST_PAGE, 'index.html'))) {
    console.log(`skipped: ${TEST_PAGE}/index.html is missing (build the page with make web)`);
    process.exit(SKIPPED);
  }
}

// make web-serve's server for the test page (or another folder) on a free
// port of 127.0.0.1; resolves with its address.
export function StartServer(folder = TEST_PAGE) {
  const server = spawn(path.join(SOURCE_DIR, 'scripts', 'web_serve.sh'), [folder, '0'],
                       {stdio: ['ignore', 'pipe', 'pipe']});
  // The server's access log is noise here; anything else it says is kept.
  server.stderr.on('data', (chunk) => {
    for (const line of String(chunk).split('\n')) {
      if (line && !/^127\.0\.0\.1 - - /.test(line)) console.error(line);
    }
  });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      server.kill();
      reject(new Error('the server printed no address within 10 s'));
    }, 10000);
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const found = out.match(/^(http:\/\/127\.0\.0\.1:\d+\/)$/m);
      if (!found) return;
      clearTimeout(timer);
      resolve({address: found[1], stop: () => server.kill()});
    });
    server.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the server ended with ${code} before printing its address`));
    });
  });
}

// A relay on 127.0.0.1, both ports free ones; resolves once it says where,
// with stop() that ends it and resolves when it has gone.
export function StartRelay() {
  const relay = spawn(RELAY, ['--bind', '127.0.0.1', '--port', '0', '--ws-port', '0'],
                      {stdio: ['ignore', 'ignore', 'pipe']});
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      relay.kill();
      reject(new Error('the relay said no ports within 10 s'));
    }, 10000);
    let err = '';
    relay.stderr.on('data', (chunk) => {
      err += chunk;
      const udp = err.match(/listening on UDP port (\d+)/);
      const ws = err.match(/listening for pages on WebSocket port (\d+)/);
      if (!udp || !ws) return;
      clearTimeout(timer);
      resolve({udp: Number(udp[1]), ws: Number(ws[1]), process: relay,
               stop: () => new Promise((done) => {
                 if (relay.exitCode !== null || relay.signalCode !== null) return done();
                 relay.once('exit', done);
                 relay.kill('SIGTERM');
               })});
    });
    relay.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the relay ended with ${code}: ${err}`));
    });
  });
}

function OnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const file = path.join(dir, name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch {
      // not in this folder
    }
  }
  throw new Error(`${name} is not on PATH`);
}

// Debian's chromium, headless; root has no sandbox to give it.
export async function LaunchBrowser() {
  // Loaded here, so that a checkout without the page skips before needing it.
  const {chromium} = await import('playwright-core');
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  return chromium.launch({executablePath: OnPath('chromium'), headless: true,
                          args: root ? ['--no-sandbox'] : []});
}

// One page server and one browser for a test file: started before its first
// test, stopped after its last. Read them as web.server and web.browser.
export function UseServerAndBrowser() {
  const web = {server: null, browser: null};
  before(async () => {
    web.server = await StartServer();
    web.browser = await LaunchBrowser();
  });
  after(async () => {
    await web.browser?.close();
    web.server?.stop();
  });
  return web;
}

// Waits until the page's condition holds, checking every 20 ms for at most `ms`.
export async function WaitFor(page, condition, arg, ms, what) {
  try {
    await page.waitForFunction(condition, arg, {timeout: ms, polling: 20});
  } catch {
    throw new Error(`${what} did not happen within ${ms} ms`);
  }
}

// The canvas's pixels as RGB bytes, row by row.
export async function CanvasRgb(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('Main');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

function Paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit RGB PNG as {width, height, rgb}: the simulator's frames are such files.
export function ReadPng(file) {
  const bytes = fs.readFileSync(file);
  let width = 0;
  let height = 0;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2) throw new Error(`${file}: not an 8-bit RGB PNG`);
    }
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= 3 ? rgb[y * stride + x - 3] : 0;
      const b = y > 0 ? rgb[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y > 0 ? rgb[(y - 1) * stride + x - 3] : 0;
      const predicted = [0, a, b, (a + b) >> 1, Paeth(a, b, c)][filter];
      rgb[y * stride + x] = (line[x] + predicted) & 255;
    }
  }
  return {width, height, rgb};
}

// Runs the native simulator with its --frames and returns the PNG of the last tick.
export function SimulatorFrame(args, ticks) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'knl-frames-'));
  try {
    execFileSync(SIM, [...args, '--ticks', String(ticks), '--frames', dir, '--quiet'],
                 {cwd: path.dirname(SIM), stdio: ['ignore', 'ignore', 'inherit'], timeout: 60000});
    return ReadPng(path.join(dir, `${String(ticks).padStart(6, '0')}.png`));
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// "" when the two pictures agree, else how many pixels differ and the first of them.
export function Difference(rgb, frame) {
  let count = 0;
  let first = '';
  for (let i = 0; i < frame.rgb.length; i += 3) {
    if (rgb[i] === frame.rgb[i] && rgb[i + 1] === frame.rgb[i + 1] && rgb[i + 2] === frame.rgb[i + 2]) continue;
    if (!count) {
      const p = i / 3;
      first = ` first at (${p % frame.width}, ${Math.floor(p / frame.width)})`;
    }
    ++count;
  }
  return count ? `${count} pixels differ,${first}` : '';
}
