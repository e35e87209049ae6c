// The web game's screens around play, in headless Chromium against slots-server on loopback
// (scripts/web-test): the leaderboard from the server that served the page, the paytable's
// pages by swipe, Escape in the lobby and the goodbye a tap leaves, and a browser store that
// fails to sync: the player is told, no spin lands unstored, and nothing is lost.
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

async function phonePage() {
  const context = await browser.newContext(g.phone);
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
  return page;
}

test('the leaderboard shows the ranking of the server that served the page', async () => {
  // Another player's record, straight to the server.
  const form = new URLSearchParams({ type: 'update', game: 'game2', name: 'RIVAL', device: 'web-test-rival',
    exp: '987654', level: '12', credit: '4321', avatar: '-1' });
  const posted = await fetch(server.url + 'SLOTs/PHP/Control.php', { method: 'POST', body: form });
  assert.equal(posted.status, 200, await posted.text());

  const page = await phonePage();
  await g.open(page, server.url + '?seed=31');
  await g.enterMachine(page);
  await g.tapObject(page, 'MainGame/Rank');
  await g.waitForObject(page, 'Ranking', (o) => o.shown, 'the leaderboard');
  await page.waitForTimeout(500);  // its opening
  const rows = await g.waitForValue(page, () => g.texts(page, 'Ranking/Rows'),
    (t) => t.includes('RIVAL') && t.includes('PLAYER'), 'the server\'s ranking in the rows', 20000);
  assert.ok(rows.indexOf('RIVAL') < rows.indexOf('PLAYER'), 'the rival with more experience ranks first: ' + rows);
  assert.equal((await g.object(page, 'Ranking/UserRank/Rank')).text, '2', 'the player is second');
  await g.tapObject(page, 'Ranking/Close');
  await g.waitFor(page, (s) => s.idle, 'the leaderboard to close');
  await page.context().close();
});

test('a swipe turns the paytable\'s pages, both ways', async () => {
  const page = await phonePage();
  await g.open(page, server.url + '?seed=32');
  await g.enterMachine(page);
  await g.tap(page, ...g.at.info);
  await g.waitForObject(page, 'Paytable', (o) => o.shown, 'the paytable');
  await page.waitForTimeout(500);  // its opening
  const page1 = (p) => p.active ? 'PaysPage' : null;
  assert.equal(page1(await g.object(page, 'Paytable/PaysPage')), 'PaysPage');
  await g.swipe(page, [560, 240], [300, 240]);
  await g.waitForObject(page, 'Paytable/RulesPage', (o) => o.active, 'the next page after a swipe to the left');
  assert.equal((await g.object(page, 'Paytable/PaysPage')).active, false);
  await g.swipe(page, [300, 240], [560, 240]);
  await g.waitForObject(page, 'Paytable/PaysPage', (o) => o.active, 'the page before after a swipe to the right');
  await g.tapObject(page, 'Paytable/Close');
  await g.waitFor(page, (s) => s.idle, 'the paytable to close');
  await page.context().close();
});

test('Escape in the lobby ends on the goodbye, and a tap there starts the game again', async () => {
  const page = await phonePage();
  await g.open(page, server.url);
  await g.waitFor(page, (s) => s.scene === 'Lobby', 'the lobby');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.getElementById('message').textContent.includes('Thanks for playing'));
  assert.equal(await page.evaluate(() => Module._slots_frame()), -1, 'the game has ended');
  await page.evaluate(() => { window.beforeTheTap = true; });
  await page.touchscreen.tap(400, 200);
  await page.waitForFunction(() => window.slotsReady === true && window.beforeTheTap === undefined, null,
    { timeout: 30000 });
  await g.waitFor(page, (s) => s.scene === 'Lobby', 'the lobby again');
  await page.context().close();
});

test('a failed store sync is told, holds the reels, and the spin is stored once the store works again', async () => {
  const page = await phonePage();
  await g.open(page, server.url + '?seed=33');
  const ready = await g.enterMachine(page);
  // The browser refuses to store (as when it is out of room): every sync of the player's
  // folder to IndexedDB fails until the test gives it back.
  await page.evaluate(() => {
    window.realSync = FS.syncfs;
    FS.syncfs = (populate, done) => (populate ? window.realSync(populate, done)
      : setTimeout(() => done(new Error('QuotaExceededError')), 10));
  });
  await g.seedNextSpin(page, 'win');
  await g.tap(page, ...g.at.spin);
  await page.waitForFunction(() => document.getElementById('message').textContent.includes('cannot be saved'));
  const held = await g.waitFor(page, (s) => s.halted !== '', 'the machine to stop play');
  assert.match(held.halted, /COULD NOT BE SAVED/);
  await page.waitForTimeout(2000);
  assert.equal((await g.state(page)).idle, false, 'the reels do not land on a spin that is not stored');
  // Tapped away, the message leaves the machine on show; a spin press plays nothing.
  await page.touchscreen.tap(400, 200);
  await g.tap(page, ...g.at.spin);
  await page.waitForTimeout(500);
  assert.equal(JSON.parse((await g.storedGame(page)).spinHistory || '[]').length, 1, 'no second spin');

  await page.evaluate(() => { FS.syncfs = window.realSync; });
  const landed = await g.waitFor(page, (s) => s.idle && s.halted === '' && s.syncs === 0,
    'play to go on once the store works', 30000);
  assert.equal(landed.money, ready.money - landed.totalBet + landed.lastWin);
  // What IndexedDB holds now is what a new visit reads.
  await page.reload();
  await page.waitForFunction(() => window.slotsReady === true, null, { timeout: 30000 });
  const stored = await g.storedGame(page);
  assert.equal(Number(stored.mm), landed.money, 'the spin is stored in the browser');
  assert.equal(JSON.parse(stored.spinHistory).length, 1);
  await page.context().close();
});
