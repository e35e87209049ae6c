'use strict';
// The page around the game (index.html): one tab per player's store, the player's folder in
// IndexedDB, the asset packs, the sound, and the page's messages. slots.js (emscripten's) runs
// the game once all of that is ready.

var SlotsPage = {
  el: document.getElementById('message'),
  say(text, tapToReload) {
    this.el.textContent = text;
    this.el.classList.add('shown');
    if (tapToReload) this.el.onclick = () => location.reload();
  },
  hide() { this.el.classList.remove('shown'); this.el.onclick = null; },
  started() { this.hide(); },
  // The game's first frame is on the page (tests wait for it; the figures time it).
  firstFrame() {
    window.slotsFirstFrame = performance.now();
    window.slotsReady = true;
  },
  ended() { this.say('Thanks for playing! Tap to play again.', true); },
  failed(why) { this.say('The game could not start: ' + why); },
};

// --- packs: "SLPK", the index's length, the JSON index [[path, size], ...], the bytes ---------
function unpack(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.byteLength < 8 || String.fromCharCode(...bytes.subarray(0, 4)) !== 'SLPK') throw new Error('not a pack');
  const length = view.getUint32(4, true);
  const index = JSON.parse(new TextDecoder().decode(bytes.subarray(8, 8 + length)));
  let at = 8 + length;
  for (const [path, size] of index) {
    FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
    FS.writeFile(path, bytes.subarray(at, at + size));
    at += size;
  }
}

function fetchPack(name) {
  return fetch(name + '.pack').then((r) => {
    if (!r.ok) throw new Error('HTTP ' + r.status + ' for ' + name + '.pack');
    return r.arrayBuffer();
  }).then((b) => new Uint8Array(b));
}

// A machine's pack comes with the effects every machine shows (common.pack), once.
var SlotsPacks = {
  states: new Map(),  // name -> 0 loading, 1 ready, -1 failed
  own(name) { return this.states.has(name) ? this.states.get(name) : 0; },
  state(name) { return Math.min(this.own(name), this.own('common')); },
  load(name) {
    if (name !== 'common') this.load('common');
    if (this.states.has(name) && this.states.get(name) >= 0) return;
    this.states.set(name, 0);
    SlotsPage.say('Opening the machine…');
    fetchPack(name).then((bytes) => {
      unpack(bytes);
      this.states.set(name, 1);
      if (![...this.states.values()].includes(0)) SlotsPage.hide();
    }, (e) => {
      this.states.set(name, -1);
      SlotsPage.say('The machine could not be loaded (' + e.message + '). Tap to go on.');
      SlotsPage.el.onclick = () => { SlotsPacks.states.delete(name); SlotsPage.hide(); };
    });
  },
};

// --- the player's folder: /data in IndexedDB, stored after each save --------------------------
var SlotsStore = {
  busy: false,
  queued: [],
  failedOnce: false,
  // A save was written to /data: store it. Syncs run one at a time; the ones asked for while
  // one runs share the next, which holds all of their writes.
  sync(id) {
    this.queued.push(id);
    this.run();
  },
  run() {
    if (this.busy || this.queued.length === 0) return;
    const batch = this.queued;
    this.queued = [];
    this.busy = true;
    FS.syncfs(false, (err) => {
      this.busy = false;
      if (err && !this.failedOnce) {
        this.failedOnce = true;
        SlotsPage.say('Your game cannot be saved in this browser (' + err + '). No spin is played that cannot be saved. Tap to go on.');
        SlotsPage.el.onclick = () => SlotsPage.hide();
      }
      for (const id of batch) Module._slots_store_synced(id, err ? 0 : 1);
      this.run();
    });
  },
};

// --- sound: Web Audio, opened at the first touch ---------------------------------------------
var SlotsAudio = (function () {
  let ctx = null;
  const buffers = new Map();  // url -> promise of the decoded sound
  const sources = new Map();  // the game's source id -> {url, volume, loop, paused, node, gain}
  function unlock() {
    if (!ctx) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      ctx = new Context();
    }
    if (ctx.state === 'suspended') ctx.resume();
    for (const s of sources.values()) if (!s.node && !s.paused) start(s);
  }
  for (const e of ['pointerdown', 'touchend', 'keydown']) addEventListener(e, unlock, { capture: true });
  function buffer(url) {
    let p = buffers.get(url);
    if (!p) {
      p = fetch(url).then((r) => {
        if (!r.ok) throw new Error(url);
        return r.arrayBuffer();
      }).then((b) => new Promise((ok, fail) => ctx.decodeAudioData(b, ok, fail)));
      p.catch(() => {});
      buffers.set(url, p);
    }
    return p;
  }
  function start(s) {
    if (!ctx) return;
    s.starting = true;
    buffer(s.url).then((decoded) => {
      s.starting = false;
      if (s.stopped || s.paused || s.node) return;
      const node = ctx.createBufferSource();
      node.buffer = decoded;
      node.loop = s.loop;
      const gain = ctx.createGain();
      gain.gain.value = s.volume;
      node.connect(gain).connect(ctx.destination);
      node.onended = () => { if (s.node === node) s.node = null; };
      node.start();
      s.node = node;
      s.gain = gain;
    }, () => { s.starting = false; });
  }
  function halt(s) {
    if (s.node) { try { s.node.stop(); } catch (e) { /* already ended */ } }
    s.node = null;
  }
  return {
    play(id, url, volume, loop) {
      const s = { url, volume, loop: !!loop, paused: false, node: null, gain: null, stopped: false };
      if (id) {
        this.stop(id);
        sources.set(id, s);
      } else if (!ctx || ctx.state !== 'running') {
        return;  // a one-shot before the first touch is not kept for later
      }
      start(s);
    },
    stop(id) {
      const s = sources.get(id);
      if (!s) return;
      s.stopped = true;
      halt(s);
      sources.delete(id);
    },
    pause(id, paused) {
      const s = sources.get(id);
      if (!s) return;
      s.paused = !!paused;
      if (s.paused) halt(s); else if (!s.node) start(s);
    },
    volume(id, v) {
      const s = sources.get(id);
      if (!s) return;
      s.volume = v;
      if (s.gain) s.gain.gain.value = v;
    },
  };
})();

// --- one tab per store -----------------------------------------------------------------------
// The browser's locks where the page may use them (a secure context): a tab that finds the
// store taken says so, and starts by itself once the other tab has closed. Elsewhere (a phone
// on plain http to a local address) a broadcast channel: a new tab asks, a playing tab answers,
// and a refused tab stays refused until it is reloaded.
const kRefused = 'The game is already open in another tab or window. Close it there to play here.';
function holdTheStore() {
  const held = () => new Promise(() => {});  // the lock is kept while the page lives
  if (navigator.locks && navigator.locks.request) {
    return new Promise((resolve) => {
      navigator.locks.request('jolly-reels-store', { ifAvailable: true }, (lock) => {
        if (lock) {
          resolve(true);
          return held();
        }
        SlotsPage.say(kRefused);
        navigator.locks.request('jolly-reels-store', () => {
          SlotsPage.say('Loading…');
          resolve(true);
          return held();
        });
        return null;
      });
    });
  }
  if (!window.BroadcastChannel) return Promise.resolve(true);
  const channel = new BroadcastChannel('jolly-reels-store');
  let playing = false;
  channel.onmessage = (e) => {
    if (e.data === 'anyone playing?' && playing) channel.postMessage('playing here');
    if (e.data === 'playing here' && !playing) channel.refused = true;
  };
  channel.postMessage('anyone playing?');
  return new Promise((resolve) => setTimeout(() => {
    playing = !channel.refused;
    if (!playing) {
      channel.close();
      SlotsPage.say(kRefused + ' Then reload this page.');
    }
    resolve(playing);
  }, 300));
}

// --- the frame loop: a frame at each display refresh while things move; on a still screen the
// game says how long nothing changes, and input (or a stored save, a reply) ends that wait.
// Motion nobody plays (the lobby's and the adverts' animations, a machine waiting for its
// press) is drawn 30 times a second once no input came for a second. Each frame steps the
// game by the wall-clock time since the last, so its clock keeps pace whatever the rate.
var SlotsLoop = {
  timer: null,
  lastInput: 0,
  start() { requestAnimationFrame(() => this.run()); },
  run() {
    this.timer = null;
    const start = performance.now();
    const next = Module._slots_frame();
    if (next === -2 && start - this.lastInput > 1000) {
      this.timer = setTimeout(() => this.run(), Math.max(0, start + 1000 / 30 - performance.now()));
    } else if (next === 0 || next === -2) {
      requestAnimationFrame(() => this.run());
    } else if (next > 0) {
      this.timer = setTimeout(() => this.run(), next);
    }
  },
  wake(input) {
    if (input) this.lastInput = performance.now();
    if (this.timer === null) return;
    clearTimeout(this.timer);
    this.timer = null;
    requestAnimationFrame(() => this.run());
  },
};
for (const e of ['pointerdown', 'pointermove', 'pointerup', 'touchstart', 'touchend', 'keydown', 'keyup', 'resize']) {
  addEventListener(e, () => SlotsLoop.wake(true), { capture: true, passive: true });
}

// --- start -----------------------------------------------------------------------------------
var Module = {
  canvas: document.getElementById('canvas'),
  preRun: [],
  print: (t) => console.log(t),
  printErr: (t) => console.warn(t),
};

holdTheStore().then((mine) => {
  if (!mine) return;
  const lobby = fetchPack('lobby');
  Module.preRun.push(() => {
    addRunDependency('lobby');
    addRunDependency('store');
    FS.mkdir('/data');
    FS.mount(IDBFS, {}, '/data');
    FS.syncfs(true, (err) => {
      if (err) SlotsPage.say('Your saved game cannot be read in this browser (' + err + ').');
      removeRunDependency('store');
    });
    lobby.then((bytes) => {
      unpack(bytes);
      removeRunDependency('lobby');
    }, (e) => SlotsPage.failed(e.message));
  });
  const script = document.createElement('script');
  script.src = 'slots.js';
  document.body.appendChild(script);
});
