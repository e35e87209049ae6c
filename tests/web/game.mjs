// What the web game's tests and figures share: a slots-server on loopback serving the web
// build, a phone-sized page on it, and taps at the game's layout positions.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const webDir = process.env.SLOTS_WEB_DIR || path.join(root, 'build/web');
const serverBin = process.env.SLOTS_SERVER || path.join(root, 'build/ci/app/server/slots-server');

// A landscape phone (the layout is 800 × 480, letterboxed into it).
export const phone = { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true, deviceScaleFactor: 1 };

// Starts slots-server --web on a free loopback port, with a database of its own.
export async function startServer() {
  const dir = mkdtempSync(path.join(tmpdir(), 'slots-web-'));
  const child = spawn(serverBin, ['--port', '0', '--bind', '127.0.0.1', '--db', path.join(dir, 'server.db'),
    '--web', webDir, '--quiet'], { stdio: ['ignore', 'pipe', 'inherit'] });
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
    if (s && test(s)) return s;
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
  lobbyPlay: [400, 428],     // the centre card's PLAY (Game2, the lobby opens on it)
  dailyClose: [656, 104],    // the daily reward's close
  spin: [725, 435],
  info: [743, 91],           // the paytable
  paytableClose: [730, 47],
  reels: { x: 150, y: 110, width: 500, height: 270 },
};

// Taps into the lobby's centre machine and closes what greets the player, until it may spin.
export async function enterMachine(page) {
  await waitFor(page, (s) => s.scene === 'Lobby', 'the lobby');
  await page.waitForTimeout(300);
  await tap(page, ...at.lobbyPlay);
  await waitFor(page, (s) => s.scene.startsWith('Game') && s.waitingFor === '' && 'money' in s, 'the machine');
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
