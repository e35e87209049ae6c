// The web game's figures (not in CI): the download of the first visit and of each machine,
// navigation to the lobby's first frame, frame times mid-spin and an idle tab's CPU, in
// headless Chromium against slots-server --web on loopback.
//
//   node bench/web/figures.mjs [RUNS]     (after scripts/web-test or scripts/web; RUNS = 5)
//
// Downloads are the bytes on the wire (compressed as the server sends them), read from the
// DevTools protocol's Network events. CPU is the page's main-thread task time (Performance
// metrics) over ten idle seconds. Frame times are the game's own, per frame (slots_frame_times),
// over auto-play-free spins pressed one after another for ten seconds.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const tests = path.join(here, '../../tests/web');
const require = createRequire(path.join(tests, 'package.json'));
require.resolve('playwright-core');  // installed by scripts/web-test (npm ci in tests/web)
const { launch } = await import(path.join(tests, 'browser.mjs'));
const g = await import(path.join(tests, 'game.mjs'));

const runs = Number(process.argv[2] || 5);
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const pct = (v, p) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.floor(v.length * p))];
const mb = (n) => (n / 1e6).toFixed(2) + ' MB';

const server = await g.startServer();
const browser = await launch();

async function tracked(context) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Performance.enable');
  const bytes = new Map();  // url -> bytes on the wire
  cdp.on('Network.loadingFinished', (e) => bytes.set(e.requestId, e.encodedDataLength));
  return { page, cdp, bytes, total: () => [...bytes.values()].reduce((a, b) => a + b, 0) };
}

const firstFrame = [];
const firstDownload = [];
for (let i = 0; i < runs; ++i) {
  const context = await browser.newContext(g.phone);
  const t = await tracked(context);
  await g.open(t.page, server.url + '?seed=5');
  firstFrame.push(await t.page.evaluate(() => window.slotsFirstFrame));
  await t.page.waitForTimeout(1000);  // the lobby's own requests (adverts, jackpot)
  firstDownload.push(t.total());
  await context.close();
}

const idleSeconds = 10;
async function idleCpu(t, seconds = idleSeconds) {
  const busy = async () => {
    const m = await t.cdp.send('Performance.getMetrics');
    return m.metrics.find((x) => x.name === 'TaskDuration').value;
  };
  const b0 = await busy();
  await t.page.waitForTimeout(seconds * 1000);
  return ((await busy()) - b0) / seconds;
}

// The lobby left alone (its adverts come and go as they do for a player).
const lobby = await browser.newContext(g.phone);
const tl = await tracked(lobby);
await g.open(tl.page, server.url + '?seed=5');
await tl.page.waitForTimeout(2000);
const lobbyIdle = await idleCpu(tl);
await lobby.close();

// A machine: its download, the idle tab in it, frames mid-spin.
const context = await browser.newContext(g.phone);
const t = await tracked(context);
await g.open(t.page, server.url + '?seed=5');
await t.page.waitForTimeout(300);
const before = t.total();
await g.enterMachine(t.page);
await t.page.waitForTimeout(1500);
const machineDownload = t.total() - before;
const machineIdle = await idleCpu(t);
await t.page.evaluate(() => UTF8ToString(Module._slots_frame_times()));  // drop the ones before
const frames = [];
const end = Date.now() + 10000;
while (Date.now() < end) {
  await g.tap(t.page, ...g.at.spin);
  await g.waitFor(t.page, (s) => s.idle || s.machine.includes('covered 1'), 'a landing', 20000).catch(() => null);
  const s = await g.state(t.page);
  if (s.machine.includes('covered 1')) await g.tap(t.page, ...g.at.dailyClose);
  frames.push(...JSON.parse(await t.page.evaluate(() => UTF8ToString(Module._slots_frame_times()))));
}
// Back in the lobby, the house advert that follows a game, while it animates.
await g.tapObject(t.page, 'MainGame/Lobby');
const advert = await g.waitFor(t.page, async () => (await g.object(t.page, 'Interstitial')).active ||
  (await g.object(t.page, 'Video')).active, 'an advert', 15000).then(() => true, () => false);
const advertCpu = advert ? await idleCpu(t, 5) : NaN;
await context.close();
await browser.close();
await server.stop();

console.log(`first visit (page, script, wasm, lobby pack, its requests): ${mb(median(firstDownload))} on the wire`);
console.log(`navigation to the lobby's first frame: median ${median(firstFrame).toFixed(0)} ms of ${runs} ` +
  `(${firstFrame.map((v) => v.toFixed(0)).join(', ')})`);
console.log(`the first machine opened (its pack, the effects, its sounds): ${mb(machineDownload)} on the wire`);
console.log(`frames mid-spin: ${frames.length}, median ${median(frames).toFixed(2)} ms, p99 ${pct(frames, 0.99).toFixed(2)} ms, ` +
  `max ${Math.max(...frames).toFixed(2)} ms`);
console.log(`idle tab, main-thread task time: lobby ${(100 * lobbyIdle).toFixed(2)} %, machine ` +
  `${(100 * machineIdle).toFixed(2)} % of a core; the lobby's advert animating ${(100 * advertCpu).toFixed(1)} %`);
