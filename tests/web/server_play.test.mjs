// The web game against a server that holds the money (slots-server --server-play): the page
// learns so from the server's first answer, every spin is the server's, and the balance on
// show is the one the server keeps, whatever the browser's own store says.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launch } from './browser.mjs';
import * as g from './game.mjs';

let server;
let browser;

before(async () => {
  server = await g.startServer(['--server-play', '--machine-files', path.join(g.root, 'assets/machines')]);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The server's state of the page's player, asked as the game asks it.
async function serverState(page, machine) {
  const device = await page.evaluate(() => new TextDecoder().decode(FS.readFile('/data/device_id')).trim());
  const store = await g.storedGame(page);
  const form = new URLSearchParams({ op: 'state', machine, device, secret: store.deviceSecret || '' });
  const reply = await fetch(server.url + 'SLOTs/PHP/play.php', { method: 'POST', body: form });
  const body = await reply.text();
  assert.equal(reply.status, 200, body);
  return JSON.parse(body);
}

test('every spin is decided by the server and the balance on show is the server\'s', async () => {
  const context = await browser.newContext(g.phone);
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await g.open(page, server.url + '?seed=41');
  await g.enterMachine(page);
  await g.waitFor(page, (s) => s.idle, 'the machine to be ready');
  for (let i = 0; i < 3; ++i) {
    await g.tap(page, ...g.at.spin);
    await g.waitFor(page, (s) => !s.input, 'the spin to start');
    await g.waitFor(page, (s) => s.idle, 'the reels to land', 60000);
  }
  const shown = await g.state(page);
  const held = await serverState(page, 'game2');
  assert.ok(held.totalSpin >= 3, 'three spins (and any free spins they won), each decided there');
  assert.equal(shown.money, held.balance, 'the balance on show is the server\'s');
  const store = await g.storedGame(page);
  assert.equal(store.serverPlayAt, server.url, 'the page remembers that this server holds the money');
  assert.ok(!store.spinHistory, 'the browser keeps no spins of its own');

  // A reload plays on with the server's figures at once.
  await page.reload();
  await page.waitForFunction(() => window.slotsReady === true);
  await g.enterMachine(page);
  const again = await g.waitFor(page, (s) => s.idle && s.money === held.balance, 'the server\'s balance after a reload');
  assert.equal(again.money, held.balance);
  await context.close();
});
