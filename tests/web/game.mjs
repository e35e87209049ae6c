// What the web game's tests and figures share: a slots-server on loopback serving the web
// build, a phone-sized page on it, and taps at the game's layout positions.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const webDir = process.env.SLOTS_WEB_DIR || path.join(root, 'build/web');
const serverBin = process.env.SLOTS_SERVER || path.join(root, 'build/ci/app/server/slots-server');

// A landscape phone (the layout is 800 × 480, letterboxed into it).
export const phone = { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true, deviceScaleFactor: 1 };

// Starts slots-server --web on a free loopback port, with a database of its own.
export async function startServer(extra = []) {
  const dir = mkdtempSync(path.join(tmpdir(), 'slots-web-'));
  const child = spawn(serverBin, ['--port', '0', '--bind', '127.0.0.1', '--db', path.join(dir, 'server.db'),
    '--web', webDir, '--quiet', ...extra], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('slots-server did not start: ' + out)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/);
      if (m) { clearTimeout(timer); resolve(m[1] + '/'); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error('slots-server ended (' + code + '): ' + out)); });
  });
  return {
    url,
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await ended;
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The game's state as the page's slots_state tells it.
export function state(page) {
  return page.evaluate(() => JSON.parse(UTF8ToString(Module._slots_state())));
}

export async function waitFor(page, test, what, timeout = 30000) {
  const start = Date.now();
  for (;;) {
    const s = await state(page).catch(() => null);
    if (s && (await test(s))) return s;
    if (Date.now() - start > timeout) throw new Error('timed out waiting for ' + what + '; last state ' + JSON.stringify(s));
    await page.waitForTimeout(50);
  }
}

// Opens the page and waits for the game's first frame.
export async function open(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.slotsReady === true, null, { timeout: 30000 });
}

// The page point of a layout point (x from the left, y from the top, in the 800 × 480 layout).
export function pagePoint(page, x, y) {
  const { width, height } = page.viewportSize();
  const scale = Math.min(width / 800, height / 480);
  return { x: (width - 800 * scale) / 2 + x * scale, y: (height - 480 * scale) / 2 + y * scale };
}

export async function tap(page, x, y) {
  const p = pagePoint(page, x, y);
  await page.touchscreen.tap(p.x, p.y);
}

// Where things are in the layout.
export const at = {
  dailyClose: [656, 104],    // the daily reward's close
  spin: [725, 435],
  info: [743, 91],           // the paytable
  paytableClose: [730, 47],
  reels: { x: 150, y: 110, width: 500, height: 270 },
};

// Closes a house advert on show, once it may be closed.
export async function closeAdvert(page) {
  for (const advert of ['Interstitial', 'Video']) {
    if (!(await object(page, advert)).active) continue;
    await tapObject(page, advert + '/Close');
    await waitForObject(page, advert, (o) => !o.active, 'the advert to close');
  }
}

// Drags the lobby's list until the card of `scene` is in the middle.
export async function centreCard(page, scene) {
  const offCentre = async () => {
    const card = await object(page, 'Card_' + scene);
    return card.rect[0] + card.rect[2] / 2 - 400;
  };
  for (let i = 0; i < 6 && Math.abs(await offCentre()) > 40; ++i) {
    await closeAdvert(page);
    const drag = Math.sign(await offCentre()) * -300;
    await swipe(page, [400 - drag / 2, 250], [400 + drag / 2, 250]);
    await page.waitForTimeout(800);  // the list snaps to a card
  }
  return offCentre();
}

// Taps into a machine from the lobby (the centre card, Game2, unless another is named) and
// closes what greets the player, until it may spin.
export async function enterMachine(page, scene = 'Game2') {
  await waitFor(page, (s) => s.scene === 'Lobby', 'the lobby');
  await page.waitForTimeout(300);
  await centreCard(page, scene);
  await closeAdvert(page);
  await tapObject(page, 'Card_' + scene + '/Play');
  await waitFor(page, (s) => s.scene === scene && s.waitingFor === '' && 'money' in s, 'the machine');
  for (let i = 0; i < 50; ++i) {
    const s = await state(page);
    if (s.idle) return s;
    if (s.machine.includes('covered 1')) await tap(page, ...at.dailyClose);
    await page.waitForTimeout(200);
  }
  return waitFor(page, (s) => s.idle, 'the machine to be idle');
}

export function reelsPicture(page) {
  const r = at.reels;
  const a = pagePoint(page, r.x, r.y), b = pagePoint(page, r.x + r.width, r.y + r.height);
  return page.screenshot({ clip: { x: a.x, y: a.y, width: b.x - a.x, height: b.y - a.y } });
}

// The player's store as the page holds it (read back from IndexedDB when the page opened).
export function storedGame(page) {
  return page.evaluate(() => {
    try { return JSON.parse(new TextDecoder().decode(FS.readFile('/data/settings.json'))); } catch { return null; }
  });
}

// An object of the running scene by name or path ("WheelPanel/Spin"): found, active, shown,
// interactable, text and its layout rect [left, top, width, height].
export function object(page, path) {
  return page.evaluate((p) => JSON.parse(Module.ccall('slots_object', 'string', ['string'], [p])), path);
}

export function waitForObject(page, path, test, what, timeout = 30000) {
  return waitForValue(page, () => object(page, path), test, what || path, timeout);
}

export async function waitForValue(page, read, test, what, timeout) {
  const start = Date.now();
  for (;;) {
    const v = await read().catch(() => null);
    if (v && test(v)) return v;
    if (Date.now() - start > timeout) throw new Error('timed out waiting for ' + what + '; last ' + JSON.stringify(v));
    await page.waitForTimeout(50);
  }
}

// Taps the centre of an object once it shows and takes input.
export async function tapObject(page, path, timeout = 30000) {
  const o = await waitForObject(page, path, (v) => v.active && v.interactable && v.rect, path + ' to take a tap', timeout);
  await tap(page, o.rect[0] + o.rect[2] / 2, o.rect[1] + o.rect[3] / 2);
  return o;
}

// A touch drag from one layout point to another, in `steps` moves a frame apart.
export async function swipe(page, from, to, steps = 8) {
  const cdp = await page.context().newCDPSession(page);
  const point = (t) => {
    const p = pagePoint(page, from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t);
    return [{ x: p.x, y: p.y }];
  };
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(0) });
  for (let i = 1; i <= steps; ++i) {
    await page.waitForTimeout(20);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(i / steps) });
  }
  await page.waitForTimeout(20);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// Seeds the game's random numbers so that the machine's next spin is of `kind` ("freeSpins",
// "wheel", "booster", "win"; see slots_seed_next_spin in app/web/main.cpp).
export async function seedNextSpin(page, kind) {
  const seed = await page.evaluate((k) => Module.ccall('slots_seed_next_spin', 'number', ['string'], [k]), kind);
  if (seed < 0) throw new Error('no seed gives a spin of kind ' + kind);
  return seed;
}

export function seed(page, n) {
  return page.evaluate((s) => Module._slots_seed(s), n);
}

// The texts of the active labels under an object.
export function texts(page, path) {
  return page.evaluate((p) => JSON.parse(Module.ccall('slots_texts', 'string', ['string'], [p])), path);
}

// The game's state and the player's store read at one moment (no frame runs between).
export function snapshot(page) {
  return page.evaluate(() => ({
    state: JSON.parse(UTF8ToString(Module._slots_state())),
    store: JSON.parse(new TextDecoder().decode(FS.readFile('/data/settings.json'))),
  }));
}
