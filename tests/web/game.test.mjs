// The web game in headless Chromium against a slots-server on loopback (scripts/web-test):
// a phone-sized page taps into a machine and spins, reloads, is closed mid-spin and opened
// again, and opens and closes a panel by touch. The game's random numbers start from ?seed=.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launch } from './browser.mjs';
import * as g from './game.mjs';

let server;
let browser;

before(async () => {
  server = await g.startServer();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function phonePage(context) {
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
  return page;
}

const history = (store) => JSON.parse(store.spinHistory || '[]');

// Taps SPIN and returns the state once the spin's stake and outcome are stored (the reels
// are still moving then: they land only after that).
async function pressSpin(page) {
  await g.tap(page, ...g.at.spin);
  return g.waitFor(page, (s) => !s.input && s.syncs === 0, 'the spin to be stored');
}

test('a tap opens a machine; a spin moves the reels, lands them and pays as its outcome says', async () => {
  const context = await browser.newContext(g.phone);
  const page = await phonePage(context);
  await g.open(page, server.url + '?seed=11');
  const ready = await g.enterMachine(page);
  const startBalance = ready.money;

  const still = await g.reelsPicture(page);
  await g.tap(page, ...g.at.spin);
  const spinning = await g.waitFor(page, (s) => !s.input, 'the spin to start');
  const moving = [];
  for (let i = 0; i < 3; ++i) {
    await page.waitForTimeout(150);
    moving.push(await g.reelsPicture(page));
  }
  assert.ok(moving.some((p) => !p.equals(still)) && !moving[0].equals(moving[2]), 'the reels move');
  const landed = await g.waitFor(page, (s) => s.idle, 'the reels to land');
  assert.equal(landed.money, startBalance - landed.totalBet + landed.lastWin, 'the balance is the stake less, the win more');
  assert.equal(spinning.money, landed.money, 'the balance was committed at the press');

  const store = await g.storedGame(page);
  const last = history(store).at(-1);
  assert.equal(last.stake, landed.totalBet);
  assert.equal(last.balance, landed.money);
  assert.equal(last.line + last.scatter + last.wheel, landed.lastWin, 'the history holds the outcome');
  await context.close();
});

test('a reload shows the same balance and history', async () => {
  const context = await browser.newContext(g.phone);
  const page = await phonePage(context);
  await g.open(page, server.url + '?seed=12');
  await g.enterMachine(page);
  await pressSpin(page);
  const landed = await g.waitFor(page, (s) => s.idle, 'the reels to land');
  const before = await g.storedGame(page);

  await page.reload();
  await page.waitForFunction(() => window.slotsReady === true);
  const after = await g.storedGame(page);
  assert.equal(after.mm, before.mm);
  assert.equal(Number(after.mm), landed.money);
  assert.deepEqual(history(after), history(before));
  assert.equal(history(after).length, 1);
  const back = await g.enterMachine(page);
  assert.equal(back.money, landed.money, 'the machine shows the stored balance');
  await context.close();
});

test('a tab closed mid-spin loses nothing, and the spin is told when the game opens again', async () => {
  const context = await browser.newContext(g.phone);
  const page = await phonePage(context);
  await g.open(page, server.url + '?seed=13');
  await g.enterMachine(page);
  const pressed = await pressSpin(page);
  assert.equal((await g.state(page)).idle, false, 'closed while the reels still move');
  await page.close();

  const again = await phonePage(context);
  await g.open(again, server.url + '?seed=14');
  const stored = await g.storedGame(again);
  assert.equal(Number(stored.mm), pressed.money, 'the spin\'s stake and credits are there');
  assert.equal(history(stored).length, 1);
  assert.equal(stored.spinShown, 0, 'not yet shown in full');
  const back = await g.enterMachine(again);
  assert.equal(back.money, pressed.money);
  const told = await g.storedGame(again);
  assert.equal(told.spinShown, 1, 'the machine told the cut-off spin');
  await context.close();
});

test('the paytable opens and closes by touch', async () => {
  const context = await browser.newContext(g.phone);
  const page = await phonePage(context);
  await g.open(page, server.url + '?seed=15');
  await g.enterMachine(page);
  await g.tap(page, ...g.at.info);
  await g.waitFor(page, (s) => s.machine.includes('covered 1') && !s.idle, 'the paytable');
  await page.waitForTimeout(500);  // its opening animation
  await g.tap(page, ...g.at.paytableClose);
  await g.waitFor(page, (s) => s.idle, 'the paytable to close');
  await context.close();
});

test('a second tab on the same store is refused with a message, and plays once the first has closed', async () => {
  const context = await browser.newContext(g.phone);
  const first = await phonePage(context);
  await g.open(first, server.url);
  const second = await phonePage(context);
  await second.goto(server.url);
  await second.waitForFunction(() => document.getElementById('message').textContent.includes('already open'));
  assert.equal(await second.evaluate(() => typeof Module._slots_state), 'undefined', 'the game did not start there');
  await first.close();
  await second.waitForFunction(() => window.slotsReady === true, null, { timeout: 30000 });
  await context.close();
});

test('upright the page shows the game letterboxed with a hint to turn; turned, the game fills it again', async () => {
  const context = await browser.newContext({ ...g.phone, viewport: { width: 390, height: 844 } });
  const page = await phonePage(context);
  await g.open(page, server.url);
  const look = () => page.evaluate(() => ({
    hint: getComputedStyle(document.getElementById('turn')).display !== 'none',
    canvas: [document.getElementById('canvas').width, document.getElementById('canvas').height],
  }));
  assert.deepEqual(await look(), { hint: true, canvas: [390, 844] });
  await page.setViewportSize({ width: 844, height: 390 });
  await page.waitForFunction(() => document.getElementById('canvas').width === 844);
  assert.deepEqual(await look(), { hint: false, canvas: [844, 390] });
  await g.enterMachine(page);  // the taps land where the new layout put the buttons
  await context.close();
});

test('SPIN held by touch for two seconds starts auto-play, whose spins go on with the screen left alone', async () => {
  const context = await browser.newContext(g.phone);
  const page = await phonePage(context);
  await g.open(page, server.url + '?seed=16');
  await g.enterMachine(page);
  const cdp = await context.newCDPSession(page);
  const p = g.pagePoint(page, ...g.at.spin);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: p.x, y: p.y }] });
  await page.waitForTimeout(2500);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  const auto = await g.waitFor(page, (s) => s.machine.includes('auto 1'), 'auto-play', 5000);
  await g.waitFor(page, (s) => s.progress >= auto.progress + 32, 'two more spins of auto-play', 30000);
  await context.close();
});
