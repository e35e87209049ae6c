// Every machine and bonus game played in headless Chromium against slots-server on loopback
// (scripts/web-test), by touch as a player would. The outcomes are chosen, not waited for: the
// page's slots_seed_next_spin seeds the game's random numbers so that the next spin opens the
// bonus game a test plays, and slots_seed fixes the risk game's deal and the coin wheel's turn.
// Each bonus game ends with the balance on screen equal to the one stored in the browser.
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

const stored = async (page) => Number((await g.storedGame(page)).mm);
const history = async (page) => JSON.parse((await g.storedGame(page)).spinHistory || '[]');

// Waits until the machine takes a spin again, with nothing of the last one still in play, and
// checks that the balance shown is the one stored.
async function settled(page, what) {
  const s = await g.waitFor(page, (v) => v.idle && v.syncs === 0 && !v.inRisk && !v.inTreasure, what, 60000);
  assert.equal(s.money, await stored(page), 'the balance shown is the one stored after ' + what);
  return s;
}

// Spins once with the outcome of `kind`, taps through what it opens, and returns the state after.
async function spinFor(page, kind) {
  await g.seedNextSpin(page, kind);
  await g.tap(page, ...g.at.spin);
  await g.waitFor(page, (s) => !s.input, 'the ' + kind + ' spin to start');
}

test('a swipe drags the lobby to each machine, and each machine spins and pays', async () => {
  const page = await phonePage();
  await g.open(page, server.url + '?seed=21');
  // The lobby opens on Game2; a drag to the right brings Game to the middle, two to the left Game3.
  for (const scene of ['Game2', 'Game', 'Game3']) {
    await g.waitFor(page, (s) => s.scene === 'Lobby', 'the lobby');
    await page.waitForTimeout(300);
    assert.ok(Math.abs(await g.centreCard(page, scene)) < 40, scene + "'s card is dragged to the middle");
    const ready = await g.enterMachine(page, scene);
    const before = await history(page);
    await spinFor(page, 'win');
    const landed = await settled(page, 'a winning spin on ' + scene);
    assert.ok(landed.lastWin > 0, 'it paid');
    assert.equal(landed.money, ready.money - landed.totalBet + landed.lastWin);
    const last = (await history(page)).at(-1);
    assert.equal((await history(page)).length, before.length + 1);
    assert.equal(last.line, landed.lastWin, 'the history holds the win');
    await g.tapObject(page, 'MainGame/Lobby');
  }
  await page.context().close();
});

// The bonus games, each from the spin (or the button) that opens it to the balance it leaves.
const bonusGames = [
  {
    name: 'free spins play by themselves or at a tap, each stored before it shows',
    scene: 'Game2',
    async play(page, ready) {
      await spinFor(page, 'freeSpins');
      const awarded = await g.waitFor(page, (s) => s.freeSpins > 0 && s.input, 'the free spins to be awarded', 30000);
      // The first free spin starts by itself; the next at a tap, as the player may.
      const first = await g.waitFor(page, (s) => !s.input, 'a free spin to start by itself', 20000);
      assert.equal(first.money, await stored(page), 'a free spin is stored before it shows');
      await g.waitFor(page, (s) => s.input, 'the free spin to land', 30000);
      await g.tap(page, ...g.at.spin);
      await g.waitFor(page, (s) => s.freeSpins <= awarded.freeSpins - 2, 'a free spin at a tap');
      await g.waitFor(page, (s) => s.input && s.syncs === 0, 'the second free spin to land', 30000);
      const { state, store } = await g.snapshot(page);
      const spins = JSON.parse(store.spinHistory);
      const left = Number(state.machine.match(/stored (\d+)/)[1]);
      assert.ok(spins.length >= 3, 'the paid spin and two free ones at least: ' + spins.length);
      assert.equal(spins.length - 1, awarded.freeSpins - left, 'every free spin played is in the history');
      assert.ok(spins.slice(1).every((h) => h.stake === 0), 'the free spins cost nothing');
      const credits = spins.reduce((sum, h) => sum + h.line + h.scatter + h.wheel, 0);
      assert.equal(Number(store.mm), ready.money - spins[0].stake + credits, 'every credit of the series is stored');
    },
  },
  {
    name: 'the fortune wheel turns at a tap and pays, then the treasure pick it stored opens chests',
    scene: 'Game3',
    async play(page, ready) {
      await spinFor(page, 'wheel');
      await g.waitForObject(page, 'WheelPanel', (o) => o.shown, 'the wheel to open', 30000);
      await page.waitForTimeout(500);  // its opening
      await g.tapObject(page, 'WheelPanel/Spin');
      const wheelPaid = await settled(page, 'the wheel');
      const spin = (await history(page)).at(-1);
      assert.ok(spin.wheel > 0, 'the wheel paid');
      assert.equal(wheelPaid.money, ready.money - spin.stake + spin.line + spin.scatter + spin.wheel);
      // The pick the wheel stored waits behind its chest button.
      await g.tapObject(page, 'MainGame/Treasure');
      await g.waitFor(page, (s) => s.inTreasure, 'the treasure pick');
      for (let i = 0; i < 5 && (await g.state(page)).inTreasure; ++i) {
        await g.tapObject(page, 'TreasurePanel/Chests/Chest' + i, 10000).catch(() => {});
        await page.waitForTimeout(900);  // the chest opens
      }
      const picked = await settled(page, 'the treasure pick');
      assert.ok(picked.money >= wheelPaid.money, 'the chests paid what they held');
      assert.equal((await g.object(page, 'MainGame/Treasure')).active, false, 'the pick was played');
    },
  },
  {
    name: 'the risk game deals a card on a bet and pays or takes the win',
    scene: 'Game',
    async play(page, ready) {
      await spinFor(page, 'win');
      const won = await settled(page, 'the winning spin');
      await g.tapObject(page, 'MainGame/Risk');
      await g.waitFor(page, (s) => s.inRisk, 'the risk game');
      await g.seed(page, 7);
      await g.tapObject(page, 'RiskPanel/Bets/red');
      // A won bet may be collected; a lost one ends the game by itself.
      await g.waitFor(page, async (s) => !s.inRisk || (await g.object(page, 'RiskPanel/Collect')).interactable, 'the deal');
      if ((await g.state(page)).inRisk) await g.tapObject(page, 'RiskPanel/Collect');
      const after = await settled(page, 'the risk game');
      assert.ok(after.money === won.money - won.lastWin || after.money === won.money + won.lastWin,
        'the win is lost or doubled: ' + won.money + ' → ' + after.money);
      assert.equal((await history(page)).at(-1).risk, after.money - won.money, 'the history holds the gamble');
    },
  },
  {
    name: 'the coin wheel turns for coins and closes by touch',
    scene: 'Game2',
    async play(page, ready) {
      await g.tapObject(page, 'MainGame/CoinWheel');
      await g.waitForObject(page, 'CoinWheelPanel', (o) => o.shown, 'the coin wheel');
      await page.waitForTimeout(500);  // its opening
      const coins = (await g.object(page, 'CoinWheelPanel/Coins')).text;
      await g.seed(page, 5);
      await g.tapObject(page, 'CoinWheelPanel/Spin');
      const result = await g.waitForObject(page, 'CoinWheelPanel/Result', (o) => o.text !== '', 'the prize', 20000);
      const number = (text) => Number(text.replace(/[^0-9]/g, ''));
      const prize = number(result.text);
      await g.waitForObject(page, 'CoinWheelPanel/Coins', (o) => number(o.text) === number(coins) - 300 + prize,
        'the coins to be ' + coins + ' less 300 and ' + result.text, 5000);
      await g.tapObject(page, 'CoinWheelPanel/Close');
      const after = await settled(page, 'the coin wheel');
      assert.equal(after.money, ready.money, 'coins are not credits');
    },
  },
  {
    name: 'a booster counts down over the machine while play goes on',
    scene: 'Game3',
    async play(page) {
      await spinFor(page, 'booster');
      await g.waitForObject(page, 'BoosterPanel/BoosterCountdown', (o) => o.shown, 'the booster countdown');
      const first = await settled(page, 'the booster spin');
      assert.ok(first.booster > 0, 'the booster runs');
      await page.waitForTimeout(3000);
      const later = await g.state(page);
      const counted = first.booster - later.booster;
      assert.ok(counted >= 2 && counted <= 4, 'it counts down with the clock on a still screen: ' + counted + ' s in 3 s');
    },
  },
];

for (const bonus of bonusGames) {
  test(bonus.name, async () => {
    const page = await phonePage();
    await g.open(page, server.url + '?seed=22');
    const ready = await g.enterMachine(page, bonus.scene);
    await bonus.play(page, ready);
    await page.context().close();
  });
}
