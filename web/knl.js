// The page's shell, as thin as the desktop window: it builds the menu bar,
// keeps the two timers, shows Main on the canvas and turns keys, gamepads,
// menu clicks and focus changes into calls of the game's handlers in
// karstenelumdra.wasm.
'use strict';

const KNL = (() => {
  const TICK_MS = 70;
  // The browser's pads are read this often while one is connected; the
  // Gamepad API has no events for buttons.
  const PAD_POLL_MS = 4;
  // The "standard" layout has 17 buttons; which does what is the game's (web/pad_layout).
  const PAD_BUTTONS = 17;
  const SHEET = 'KNLumdra.bmp';
  // Item arrays call one handler with the item's index; `item` is web/page.h's Item.
  const MENUS = [
    {control: 'game', caption: 'ｹﾞｰﾑ', items: [
      {item: 0, n: 0, caption: 'ｽﾀｰﾄ', key: 'F2', enabled: 'begin'},
      {sound: true, caption: '音', key: 'F3'},
      {caption: 'ｷｰ設定...', open: 'keys'},
      {item: 1, n: 0, caption: '終了', key: 'F4'}]},
    {control: 'setc', caption: 'ｺﾝﾋﾟｭｰﾀ', item: 2, checks: 'com', captions: ['なし', '1P', '2P', 'ｳｫｯﾁ']},
    {control: 'setp1', caption: 'ﾌﾟﾚｲﾔｰ1', item: 3, checks: 'player1', captions: ['KOTETHU', 'MYU', 'ZAN']},
    {control: 'setp2', caption: 'ﾌﾟﾚｲﾔｰ2', item: 4, checks: 'player2', captions: ['KOTETHU', 'MYU', 'ZAN']},
    {control: 'net', caption: 'ﾈｯﾄ', items: [
      {net: 'create', caption: 'ﾙｰﾑ作成'},
      {net: 'join', caption: 'ﾙｰﾑ参加...'},
      {net: 'leave', caption: '切断'}]},
  ];
  const SHORTCUTS = {F2: MENUS[0].items[0], F3: MENUS[0].items[1], F4: MENUS[0].items[3]};
  // Where the players' keys are kept between visits, as the desktop keeps keys.conf.
  const KEYS_STORE = 'karstenelumdra.keys';
  // Online play (web/online_play.h): the states knl_net_state names, and how
  // often the link is kept alive while a tick's box is open.
  const NET_STATES = ['offline', 'meeting', 'waiting', 'connecting', 'connected', 'over'];
  const NET_KEEP_ALIVE_MS = 45;

  const canvas = document.getElementById('Main');
  const context = canvas.getContext('2d', {alpha: false});
  const menubar = document.getElementById('menubar');
  const dialog = document.getElementById('message');
  let image = null;
  let controls = {begin: 1, setc: 1, setp1: 1, setp2: 1, com: 1, player1: 1, player2: 1};
  const timers = {1: 0, 2: 0};
  const periods = {1: TICK_MS, 2: TICK_MS};
  // A replay file that plays (web/replay_watch.h): its keys, and how it stands.
  const REPLAY_KEYS = {Space: 1, Period: 2, Tab: 3, Escape: 4, F2: 4};
  const MAX_REPLAY_BYTES = 4 * 1024 * 1024;
  const replay = {playing: false, fast: false};
  const menuButtons = [];
  const itemButtons = [];
  // The keys that play a move now, by KeyboardEvent.code, each with its
  // number for the game, and the names of all keys a player may bind; asked
  // of the game between handlers: while one waits nothing may call into it.
  const boundKeys = new Map();
  const keyNames = new Set();
  let started = false;
  let ended = false;
  let modal = false;
  // The key dialog is open: the game waits, so the dialog may call into it.
  let keysOpen = false;

  // One handler at a time: while one waits (the result dialog, the flash
  // hold) keys, clicks and focus changes wait in order behind it, and timer
  // ticks are dropped, so the game never runs two handlers at once.
  let busy = false;
  let busyWith = '';
  const queue = [];

  function run(name, args) {
    busy = true;
    busyWith = name;
    const done = Module.ccall(name, null, args.map(() => 'number'), args, {async: true});
    Promise.resolve(done).then(() => {
      if (name === 'knl_timer1' && testPage()) document.body.dataset.ticks = String(Module.ccall('knl_fight_ticks', 'number'));
      followReplay();
      busy = false;
      busyWith = '';
      followNet();
      loadSounds();
      while (!busy && queue.length) run(...queue.shift());
    });
  }

  // Runs `what` once no handler waits: nothing may call into the game while one does.
  async function whenIdle(what) {
    while (busy) await new Promise((resolve) => setTimeout(resolve, 5));
    what();
  }

  // The test page (make web's build-web/test/) also exports the tests' hooks.
  function testPage() {
    return typeof Module._knl_fight_ticks === 'function';
  }

  // Sound: Web Audio, which a browser starts only at the player's first key
  // or click. The game's own sounds, made by the same library as on the
  // desktop, become one buffer each; every sound of a tick plays one of them.
  let audio = null;
  let soundOn = true;
  let sounds = [];
  let played = 0;

  function startAudio() {
    if (audio || typeof AudioContext === 'undefined') return;
    try {
      audio = new AudioContext({sampleRate: 48000});
    } catch (e) {
      console.warn(`no sound: ${e.message}`);
      return;
    }
    audio.resume().then(() => {
      document.body.dataset.audio = audio.state;
    }, (e) => console.warn(`no sound: ${e.message}`));
    document.body.dataset.audio = audio.state;
    loadSounds();
  }

  // Asked of the game only between handlers: none may run while one waits.
  // The game hands each sound to addSound.
  function loadSounds() {
    if (!audio || sounds.length || busy || !started) return;
    Module.ccall('knl_sound_load', null);
    document.body.dataset.soundsLoaded = String(sounds.length);
  }

  function addSound(slot, samples) {
    if (!audio || samples.length === 0) return;
    const buffer = audio.createBuffer(1, samples.length, 48000);
    const data = buffer.getChannelData(0);
    for (let i = 0; i < samples.length; ++i) data[i] = samples[i] / 32768;
    sounds[slot] = buffer;
  }

  // A sound of the bank, `skip` frames (48 kHz) into it: the voice's id, or 0
  // when sound is off or the cut leaves nothing to play. Online a correction
  // may stop it again by its id (web/online_play.h).
  const voices = new Map();
  const STOP_FADE_S = 0.002;
  let nextVoice = 1;
  let stopped = 0;

  function startSound(slot, pan, skip) {
    if (!soundOn || !audio || !sounds[slot]) return 0;
    const buffer = sounds[slot];
    const offset = Math.max(0, skip) / 48000;
    if (offset >= buffer.duration) return 0;
    const source = audio.createBufferSource();
    source.buffer = buffer;
    const panner = audio.createStereoPanner();
    panner.pan.value = Math.max(-1, Math.min(1, pan / 256));
    const gain = audio.createGain();
    source.connect(gain).connect(panner).connect(audio.destination);
    const id = nextVoice;
    nextVoice = nextVoice >= 0x7fffffff ? 1 : nextVoice + 1;
    // A finished sound leaves the table, so it never grows.
    source.onended = () => {
      voices.delete(id);
      document.body.dataset.voices = String(voices.size);
    };
    voices.set(id, {source, gain});
    source.start(0, offset);
    document.body.dataset.soundsPlayed = String(++played);
    document.body.dataset.voices = String(voices.size);
    return id;
  }

  function stopSound(id) {
    const voice = voices.get(id);
    if (!voice) return;
    voices.delete(id);
    // It fades out within 2 ms, as the desktop's mixer stops a voice, without a click.
    const now = audio.currentTime;
    voice.gain.gain.setValueAtTime(1, now);
    voice.gain.gain.linearRampToValueAtTime(0, now + STOP_FADE_S);
    voice.source.stop(now + STOP_FADE_S);
    document.body.dataset.soundsStopped = String(++stopped);
    document.body.dataset.voices = String(voices.size);
  }

  // "音": sound on and off at any time, a bout included; it is no setting of the game.
  function toggleSound() {
    soundOn = !soundOn;
    document.body.dataset.sound = soundOn ? 'on' : 'off';
    // Off silences what still rings too, as the desktop's does.
    if (!soundOn) for (const id of [...voices.keys()]) stopSound(id);
    showControls();
  }

  function call(name, ...args) {
    if (!started || ended) return;
    if (busy || keysOpen) {
      queue.push([name, args]);
    } else {
      run(name, args);
    }
  }

  function tick(n) {
    if (!busy && !ended && !keysOpen) run(n === 1 ? 'knl_timer1' : 'knl_timer2', []);
  }

  // A timer starts its period afresh when enabled; setInterval never catches up
  // on ticks a hidden tab missed.
  function setTimer(n, on) {
    const period = n === 1 && replay.fast ? TICK_MS / 2 : TICK_MS;
    if (on && timers[n] && periods[n] !== period) setTimer(n, false);
    periods[n] = period;
    if (on && !timers[n]) timers[n] = setInterval(tick, period, n);
    if (!on && timers[n]) {
      clearInterval(timers[n]);
      timers[n] = 0;
    }
  }

  function closeMenus() {
    for (const menu of menubar.children) menu.classList.remove('open');
  }

  function click(entry) {
    closeMenus();
    // The keyboard goes back to the game, not to the item just clicked.
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
    if (entry.sound) return toggleSound();
    if (entry.net) return netItem(entry.net);
    if (entry.enabled && !controls[entry.enabled]) return;
    if (entry.open === 'keys') {
      openKeys();
      return;
    }
    call('knl_click', entry.item, entry.n);
  }

  function addItem(list, entry, check) {
    const button = document.createElement('button');
    button.type = 'button';
    button.setAttribute('role', check || entry.sound ? 'menuitemcheckbox' : 'menuitem');
    button.innerHTML = '<span class="mark"></span><span class="caption"></span><span class="key"></span>';
    button.querySelector('.caption').textContent = entry.caption;
    button.querySelector('.key').textContent = entry.key || '';
    button.addEventListener('click', () => click(entry));
    list.appendChild(button);
    itemButtons.push({button, entry, check});
  }

  function buildMenus() {
    for (const menu of MENUS) {
      const root = document.createElement('div');
      root.className = 'menu';
      root.dataset.control = menu.control;
      const top = document.createElement('button');
      top.type = 'button';
      top.textContent = menu.caption;
      top.setAttribute('aria-haspopup', 'menu');
      const list = document.createElement('div');
      list.className = 'items';
      list.setAttribute('role', 'menu');
      const entries = menu.items || menu.captions.map((caption, n) => ({item: menu.item, n, caption}));
      for (const entry of entries) addItem(list, entry, menu.checks ? {name: menu.checks, n: entry.n} : null);
      top.addEventListener('click', (e) => {
        e.stopPropagation();
        const open = root.classList.contains('open');
        closeMenus();
        if (!open) root.classList.add('open');
      });
      top.addEventListener('mouseenter', () => {
        if (menubar.querySelector('.open') && !root.classList.contains('open')) {
          closeMenus();
          root.classList.add('open');
        }
      });
      root.append(top, list);
      menubar.appendChild(root);
      menuButtons.push({top, control: menu.control});
    }
    document.addEventListener('click', closeMenus);
  }

  function showControls() {
    for (const {top, control} of menuButtons) top.disabled = control in controls && !controls[control];
    for (const {button, entry, check} of itemButtons) {
      button.disabled = Boolean(entry.enabled) && !controls[entry.enabled];
      if (!check && !entry.sound) continue;
      const on = entry.sound ? soundOn : Boolean(controls[check.name] & (1 << check.n));
      button.setAttribute('aria-checked', String(on));
      button.querySelector('.mark').textContent = on ? '✓' : '';
    }
    showNetControls();
    if (menubar.querySelector('.open button:disabled[aria-haspopup]')) closeMenus();
  }

  // Online play: the "ﾈｯﾄ" menu, the room's code in a box, the code entry,
  // the net timer, and a line in the page for every way it ends. The page's
  // socket, the room and the session are the game's; this only shows them.
  const net = {state: 0, guest: false, timer: 0};
  const roomDialog = document.getElementById('room');
  const joinDialog = document.getElementById('join');
  let roomShown = '';

  // Each side sets only its own fighter; the creator alone the computer and begin.
  function showNetControls() {
    const online = net.state !== 0;
    for (const {button, entry} of itemButtons) {
      if (entry.net === 'create' || entry.net === 'join') {
        button.disabled = online || Boolean(controls.timer1) || replay.playing;
      } else if (entry.net === 'leave') {
        button.disabled = !online;
      } else if (entry.enabled === 'begin' && online && (net.guest || NET_STATES[net.state] !== 'connected')) {
        button.disabled = true;
      }
    }
    for (const {top, control} of menuButtons) {
      if (!online) continue;
      if ((net.guest && (control === 'setc' || control === 'setp1')) || (!net.guest && control === 'setp2')) {
        top.disabled = true;
      }
    }
  }

  function netSay(text) {
    const element = document.getElementById('net-message');
    element.textContent = text;
    element.hidden = !text;
    document.body.dataset.netMessage = text;
  }

  function netItem(what) {
    if (!started || ended || modal) return;
    if (what === 'join') return openJoin();
    if (what === 'leave') return call('knl_net_leave');
    whenIdle(() => {
      netSay('');
      const error = Module.ccall('knl_net_create', 'string');
      if (error) netSay(error);
      followNet();
    });
  }

  function scheduleNet(ms) {
    if (net.timer) clearTimeout(net.timer);
    net.timer = setTimeout(netTick, Math.max(0, ms));
  }

  // The session runs the fight ticks online, on this timer: at its next
  // deadline, or at once when something arrives.
  function netTick() {
    net.timer = 0;
    if (!started || ended || !net.state) return;
    if (busy) {
      // A tick's box is open (or its flash holds): only the link's keep-alive.
      if (busyWith === 'knl_net_step') Module.ccall('knl_net_keep_alive', null);
      scheduleNet(NET_KEEP_ALIVE_MS);
      return;
    }
    run('knl_net_step', []);
  }

  // After every handler: how online play stands now.
  function followNet() {
    if (!started) return;
    const state = Module.ccall('knl_net_state', 'number');
    const message = Module.ccall('knl_net_message', 'string');
    if (message) netSay(message);
    net.state = state & 7;
    net.guest = Boolean(state & 8);
    document.body.dataset.net = NET_STATES[net.state] || 'offline';
    showRoomBox(net.state ? Module.ccall('knl_net_code', 'string') : '');
    if (net.state) {
      if (!net.timer) scheduleNet(Module.ccall('knl_net_wake', 'number'));
    } else if (net.timer) {
      clearTimeout(net.timer);
      net.timer = 0;
    }
    showControls();
  }

  // The waiting room's code in a box the player can select and copy; Cancel gives the room up.
  function showRoomBox(code) {
    if (code === roomShown) return;
    roomShown = code;
    document.body.dataset.roomCode = code;
    if (!code) {
      if (roomDialog.open) roomDialog.close('gone');
      return;
    }
    document.getElementById('room-relay').textContent =
      `ｺｰﾄﾞ (relay ${Module.ccall('knl_net_relay', 'string')})`;
    const box = document.getElementById('room-code');
    box.value = code;
    roomDialog.returnValue = '';
    roomDialog.show();
    box.select();
  }

  function buildNet() {
    roomDialog.addEventListener('close', () => {
      if (roomDialog.returnValue === 'cancel') call('knl_net_leave');
    });
    document.getElementById('room-copy').addEventListener('click', () => {
      const box = document.getElementById('room-code');
      box.select();
      if (navigator.clipboard) navigator.clipboard.writeText(box.value).catch(() => document.execCommand('copy'));
      else document.execCommand('copy');
    });
    joinDialog.addEventListener('close', () => {
      modal = false;
      if (joinDialog.returnValue !== 'ok') return;
      const code = document.getElementById('join-code').value;
      whenIdle(() => {
        netSay('');
        const error = Module.ccall('knl_net_join', 'string', ['string'], [code]);
        if (error) netSay(error);
        followNet();
      });
    });
  }

  function openJoin() {
    closeMenus();
    modal = true;
    document.getElementById('join-relay').textContent = Module.ccall('knl_net_relay', 'string');
    joinDialog.returnValue = '';
    joinDialog.showModal();
    document.getElementById('join-code').focus();
  }

  // The largest whole factor of device pixels that fits, so every game pixel
  // is a crisp square on any screen density.
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const room = Math.min(window.innerWidth * dpr / 640, (window.innerHeight - menubar.offsetHeight) * dpr / 400);
    const k = Math.max(1, Math.floor(room));
    canvas.style.width = `${640 * k / dpr}px`;
    canvas.style.height = `${400 * k / dpr}px`;
  }

  function fail(text) {
    canvas.hidden = true;
    const error = document.getElementById('error');
    error.textContent = text;
    error.hidden = false;
    document.body.dataset.error = text;
  }

  // After each handler: a replay may have begun, ended or changed its speed.
  function followReplay() {
    const state = Module.ccall('knl_replay_state', 'number');
    replay.playing = Boolean(state & 1);
    replay.fast = Boolean(state & 2);
    document.body.dataset.replay = replay.playing ? (state & 4 ? 'paused' : 'playing') : '';
    setTimer(1, controls.timer1 && !ended);
  }

  function onKey(e, down) {
    if (modal || ended) return;
    if (replay.playing && e.code in REPLAY_KEYS) {
      e.preventDefault();
      if (!e.repeat) call('knl_replay_key', REPLAY_KEYS[e.code], down ? 1 : 0);
      return;
    }
    if (e.code === 'Escape') closeMenus();
    const shortcut = SHORTCUTS[e.code];
    if (shortcut) {
      e.preventDefault();
      if (down) click(shortcut);
      return;
    }
    const key = boundKeys.get(e.code);
    if (!key) return;
    // The game's keys belong to the game: no scrolling, no find-as-you-type.
    e.preventDefault();
    call(down ? 'knl_key_down' : 'knl_key_up', key);
  }

  // Each pad the page has reported connected, by its index in
  // navigator.getGamepads(), in the order they came, with the buttons and
  // stick the game last heard of. The seats and the mapping are the game's.
  const pads = new Map();
  let padTimer = 0;

  function readPads() {
    try {
      return Array.from(navigator.getGamepads ? navigator.getGamepads() : []);
    } catch (e) {
      return [];  // a page in a frame without the gamepad permission
    }
  }

  function padChanges(pad, known) {
    for (let i = 0; i < PAD_BUTTONS; ++i) {
      const down = Boolean(pad.buttons[i]?.pressed);
      if (down === known.buttons[i]) continue;
      known.buttons[i] = down;
      call('knl_pad_button', pad.index, i, down ? 1 : 0);
    }
    const x = Number(pad.axes[0] ?? 0);
    if (x !== known.x) {
      known.x = x;
      call('knl_pad_stick', pad.index, x);
    }
  }

  // The result dialog holds the pads as it holds the keyboard: what changed
  // meanwhile reaches the game once it is closed, a Start pressed and let go
  // in between not at all.
  function pollPads() {
    if (!started || ended || modal) return;
    const present = new Map();
    for (const pad of readPads()) {
      if (pad && pad.connected) present.set(pad.index, pad);
    }
    for (const index of [...pads.keys()]) {
      if (present.has(index)) continue;
      pads.delete(index);
      call('knl_pad_disconnected', index);
    }
    for (const [index, pad] of present) {
      if (!pads.has(index)) {
        pads.set(index, {buttons: new Array(PAD_BUTTONS).fill(false), x: 0});
        call('knl_pad_connected', index);
      }
      padChanges(pad, pads.get(index));
    }
    if (pads.size && !padTimer) padTimer = setInterval(pollPads, PAD_POLL_MS);
    if (!pads.size && padTimer) {
      clearInterval(padTimer);
      padTimer = 0;
    }
  }

  function listen() {
    // The first key or click of the player may start sound; capture comes before the game's own handling.
    window.addEventListener('keydown', startAudio, true);
    window.addEventListener('pointerdown', startAudio, true);
    window.addEventListener('keydown', (e) => onKey(e, true));
    window.addEventListener('keyup', (e) => onKey(e, false));
    window.addEventListener('blur', () => call('knl_release_all'));
    document.addEventListener('visibilitychange', () => {
      if (document.hidden) call('knl_release_all');
    });
    window.addEventListener('resize', layout);
    window.addEventListener('gamepadconnected', pollPads);
    window.addEventListener('gamepaddisconnected', pollPads);
    document.getElementById('again').addEventListener('click', () => location.reload());
    window.addEventListener('dragover', (e) => e.preventDefault());
    window.addEventListener('drop', (e) => {
      e.preventDefault();
      const file = e.dataTransfer && e.dataTransfer.files[0];
      if (file) dropped(file);
    });
  }

  // A note under the picture: a replay file that cannot be played says why there.
  function note(text) {
    const element = document.getElementById('note');
    element.textContent = text;
    element.hidden = !text;
    document.body.dataset.replayError = text;
  }

  // Plays replay bytes through the program's own file system; "" or why not.
  function playReplay(bytes, name) {
    Module.FS.writeFile('/replay.knlr', bytes);
    const error = Module.ccall('knl_play_replay', 'string', ['string'], ['/replay.knlr']);
    followReplay();
    return error.replace('/replay.knlr', name);
  }

  async function dropped(file) {
    if (!started || ended || modal) return;
    if (file.size > MAX_REPLAY_BYTES) return note(`${file.name}: not a replay: larger than 4 MiB`);
    const bytes = new Uint8Array(await file.arrayBuffer());
    // One handler at a time: the drop waits for the one that runs.
    while (busy) await new Promise((resolve) => setTimeout(resolve, 5));
    note(playReplay(bytes, file.name));
  }

  // A replay file's bytes, read in pieces so that an endless answer stops at the bound.
  async function fetchBytes(address, what, limit) {
    let response;
    try {
      response = await fetch(address);
    } catch (e) {
      throw new Error(`${address}: ${what} cannot be read (${e.message})`);
    }
    if (!response.ok) throw new Error(`${address}: ${what} cannot be read (HTTP ${response.status})`);
    const reader = response.body.getReader();
    const pieces = [];
    let bytes = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      bytes += value.length;
      if (bytes > limit) {
        reader.cancel();
        throw new Error(`${address}: not a ${what}: larger than ${limit / 1024 / 1024} MiB`);
      }
      pieces.push(value);
    }
    return new Uint8Array(await new Blob(pieces).arrayBuffer());
  }

  // The key script's bytes as they are, NUL bytes included, read in pieces
  // so that an endless answer stops one byte past the game's bound; the
  // game's reader then says what is wrong, as the simulator does.
  async function fetchScript(address) {
    let response;
    try {
      response = await fetch(address);
    } catch (e) {
      throw new Error(`${address}: key script cannot be read (${e.message})`);
    }
    if (!response.ok) throw new Error(`${address}: key script cannot be read (HTTP ${response.status})`);
    const bound = Module.ccall('knl_key_script_bound', 'number');
    const reader = response.body.getReader();
    const pieces = [];
    let bytes = 0;
    while (bytes <= bound) {
      const {done, value} = await reader.read();
      if (done) break;
      bytes += value.length;
      pieces.push(value);
    }
    if (bytes > bound) reader.cancel();
    return new Uint8Array(await new Blob(pieces).arrayBuffer());
  }

  // Hands the script's bytes to the game through its buffer; resolves with the reader's error or ''.
  function setKeyScript(bytes) {
    const buffer = Module.ccall('knl_key_script_buffer', 'number', ['number'], [bytes.length]);
    const size = Math.min(bytes.length, Module.ccall('knl_key_script_bound', 'number') + 1);
    Module.HEAPU8.set(bytes.subarray(0, size), buffer);
    return Module.ccall('knl_set_keys', 'string');
  }

  // The sheet goes into the program's own file system under its bare name; a
  // sheet that cannot be fetched is left out, and start-up says so as the
  // desktop does. Resolves with whether the sheet was there.
  async function fetchSheet() {
    try {
      const response = await fetch(SHEET);
      if (!response.ok) return false;
      Module.FS.writeFile(SHEET, new Uint8Array(await response.arrayBuffer()));
      return true;
    } catch (e) {
      console.warn(`${SHEET}: ${e.message}`);
      return false;
    }
  }

  // Like the desktop's message for a missing sheet: where it was looked for, and how to mend it.
  function whereToPutTheSheet() {
    return ` in ${new URL('.', location.href)}; put "${SHEET}" beside the page, as make web does in build-web/`;
  }

  // Every bindable key's name, and which of them play a move now.
  function askKeyCodes() {
    boundKeys.clear();
    keyNames.clear();
    Module.ccall('knl_key_names', 'string').split('\n').forEach((name, i) => {
      if (!name) return;
      keyNames.add(name);
      if (Module.ccall('knl_bound_code', 'number', ['string'], [name])) boundKeys.set(name, i + 1);
    });
  }

  function loadKeys() {
    let text = '';
    try {
      text = localStorage.getItem(KEYS_STORE) || '';
    } catch (e) {
      console.warn(`karstenelumdra: the kept keys cannot be read (${e.message}); playing with the default keys`);
    }
    const warning = Module.ccall('knl_keys_load', 'string', ['string'], [text]);
    if (warning) console.warn(`karstenelumdra: ${warning}`);
    askKeyCodes();
  }

  // The "ｷｰ設定" dialog: one row per player and move, a cell waits for a key
  // (or a pad button) once clicked; Esc gives up the wait.
  const keysDialog = document.getElementById('keys');
  const MOVES = ['Walk left', 'Walk right', 'Punch', 'Kick', 'Throw', 'Special'];
  const cells = [];
  let waiting = null;
  let escapeTaken = false;
  let padWait = 0;

  function showCells() {
    for (const cell of cells) {
      const {player, move, column} = cell.dataset;
      const waits = waiting && waiting.cell === cell;
      cell.textContent = waits ? (column === '2' ? 'press a pad button (Esc: keep)' : 'press a key (Esc: keep)')
        : Module.ccall('knl_keys_cell', 'string', ['number', 'number', 'number'], [+player, +move, +column]);
    }
  }

  function keysNote(text) {
    document.getElementById('keys-note').textContent = text;
  }

  function stopWaiting() {
    waiting = null;
    if (padWait) clearInterval(padWait);
    padWait = 0;
    showCells();
  }

  function pressedButtons(pad) {
    return Array.from({length: PAD_BUTTONS}, (_, i) => Boolean(pad.buttons[i]?.pressed));
  }

  // A button newly pressed on the waiting player's pad binds the cell.
  function watchPads() {
    const {player, move} = waiting;
    for (const pad of readPads()) {
      if (!pad || !pad.connected) continue;
      if (Module.ccall('knl_pad_seat', 'number', ['number'], [pad.index]) !== player) continue;
      const now = pressedButtons(pad);
      const before = waiting.pads.get(pad.index) || now;
      waiting.pads.set(pad.index, now);
      for (let i = 0; i < PAD_BUTTONS; ++i) {
        if (!now[i] || before[i]) continue;
        const said = Module.ccall('knl_keys_bind_button', 'string', ['number', 'number', 'number'], [player, move, i]);
        if (!said) continue;
        keysNote(said);
        stopWaiting();
        return;
      }
    }
  }

  function wait(cell) {
    stopWaiting();
    waiting = {cell, player: +cell.dataset.player, move: +cell.dataset.move, column: +cell.dataset.column,
               pads: new Map()};
    if (waiting.column === 2) {
      for (const pad of readPads()) if (pad && pad.connected) waiting.pads.set(pad.index, pressedButtons(pad));
      padWait = setInterval(watchPads, PAD_POLL_MS);
    }
    showCells();
  }

  function onKeysKey(e) {
    if (!keysOpen || !waiting) return;
    e.preventDefault();
    e.stopPropagation();
    if (e.code === 'Escape') {
      escapeTaken = true;
      keysNote('');
      stopWaiting();
      return;
    }
    if (e.repeat) return;
    const {player, move, column} = waiting;
    keysNote(Module.ccall('knl_keys_bind', 'string', ['number', 'number', 'number', 'string'],
                      [player, move, column, e.code]));
    if (column !== 2 && keyNames.has(e.code)) stopWaiting();
  }

  function buildKeys() {
    const body = keysDialog.querySelector('tbody');
    for (let player = 0; player < 2; ++player) {
      for (let move = 0; move < MOVES.length; ++move) {
        const row = document.createElement('tr');
        const head = document.createElement('th');
        head.textContent = `${player + 1}P ${MOVES[move]}`;
        row.appendChild(head);
        for (let column = 0; column < 3; ++column) {
          const td = document.createElement('td');
          const cell = document.createElement('button');
          cell.type = 'button';
          cell.className = 'cell';
          Object.assign(cell.dataset, {player, move, column});
          cell.addEventListener('click', () => wait(cell));
          td.appendChild(cell);
          row.appendChild(td);
          cells.push(cell);
        }
        body.appendChild(row);
      }
    }
    const preset = (n) => () => {
      stopWaiting();
      keysNote(Module.ccall('knl_keys_preset', 'string', ['number'], [n]));
      showCells();
    };
    document.getElementById('keys-defaults').addEventListener('click', preset(0));
    document.getElementById('keys-laptop').addEventListener('click', preset(1));
    window.addEventListener('keydown', onKeysKey, true);
    window.addEventListener('keyup', (e) => {
      if (keysOpen) e.preventDefault();
    }, true);
    keysDialog.addEventListener('cancel', (e) => {
      if (escapeTaken || waiting) e.preventDefault();
      escapeTaken = false;
    });
    keysDialog.addEventListener('close', () => {
      stopWaiting();
      if (keysDialog.returnValue === 'ok') {
        const text = Module.ccall('knl_keys_commit', 'string');
        try {
          localStorage.setItem(KEYS_STORE, text);
        } catch (e) {
          console.warn(`karstenelumdra: the keys cannot be kept (${e.message})`);
        }
        askKeyCodes();
      }
      keysOpen = false;
      modal = false;
      document.body.dataset.keys = 'closed';
      while (!busy && queue.length) run(...queue.shift());
      pollPads();
    });
  }

  async function openKeys() {
    if (!started || ended || keysOpen || modal) return;
    keysOpen = true;
    modal = true;
    // A handler still waiting (the flash hold) ends before the dialog calls in.
    while (busy) await new Promise((resolve) => setTimeout(resolve, 5));
    Module.ccall('knl_keys_begin', null);
    keysNote('');
    keysDialog.returnValue = '';
    showCells();
    keysDialog.showModal();
    document.getElementById('keys-ok').focus();
    document.body.dataset.keys = 'open';
  }

  async function boot() {
    loadKeys();
    buildMenus();
    buildKeys();
    buildNet();
    showControls();
    listen();
    layout();
    if (testPage()) document.body.dataset.ticks = '0';
    document.body.dataset.sound = 'on';
    const lines = [...new URLSearchParams(location.search)].map(([k, v]) => `${k}=${v.replace(/\n/g, ' ')}`);
    let error = Module.ccall('knl_configure', 'string', ['string'], [lines.join('\n')]);
    if (error) return fail(error);
    error = Module.ccall('knl_net_location', 'string', ['string', 'string'], [location.protocol, location.hostname]);
    if (error) return fail(error);
    const keys = Module.ccall('knl_keys_address', 'string');
    if (keys) {
      try {
        error = setKeyScript(await fetchScript(keys));
      } catch (e) {
        error = e.message;
      }
      if (error) return fail(error);
    }
    const replayAddress = Module.ccall('knl_replay_address', 'string');
    let replayBytes = null;
    if (replayAddress) {
      try {
        replayBytes = await fetchBytes(replayAddress, 'replay', MAX_REPLAY_BYTES);
      } catch (e) {
        return fail(e.message);
      }
    }
    const found = await fetchSheet();
    started = true;
    error = Module.ccall('knl_start', 'string');
    if (error) {
      started = false;
      return fail(found ? error : error + whereToPutTheSheet());
    }
    if (replayBytes) {
      error = playReplay(replayBytes, replayAddress);
      if (error) return fail(error);
    }
    document.body.dataset.started = 'true';
    followNet();  // a room the address named
    loadSounds();  // a key pressed before start-up ended asked for them
    // Pads connected before the page was ready take their seats now.
    pollPads();
  }

  return {
    boot,
    show(rgba, width, height) {
      if (!image || image.width !== width || image.height !== height) image = context.createImageData(width, height);
      image.data.set(rgba);
      context.putImageData(image, 0, 0);
      if (!document.body.dataset.firstFrameMs) document.body.dataset.firstFrameMs = String(performance.now());
    },
    sync(next) {
      controls = next;
      setTimer(1, next.timer1 && !ended);
      setTimer(2, next.timer2 && !ended);
      showControls();
    },
    // The modal result box: the game goes on once OK closes it.
    showMessage(text, title) {
      closeMenus();
      modal = true;
      document.getElementById('message-title').textContent = title;
      document.getElementById('message-text').textContent = text;
      return new Promise((resolve) => {
        dialog.addEventListener('close', () => {
          modal = false;
          resolve();
          pollPads();
        }, {once: true});
        dialog.showModal();
        document.getElementById('message-ok').focus();
      });
    },
    // One of the game's sounds: its slot in the bank, its pan -256..256 and
    // the frames already gone; its voice's id, or 0.
    startSound,
    // A voice a correction took back.
    stopSound,
    // One sound of the bank: 16-bit mono samples at 48 kHz.
    addSound,
    // Something arrived on the page's socket to the relay, or it closed.
    netWake() {
      if (net.state) scheduleNet(0);
    },
    // The title says which players have a pad, as the desktop window's does.
    caption(text) {
      document.title = text;
    },
    quit() {
      ended = true;
      setTimer(1, false);
      setTimer(2, false);
      document.getElementById('window').hidden = true;
      document.getElementById('ended').hidden = false;
      document.body.dataset.ended = 'true';
    },
    // The test page's hooks. The two fighters' key requests; null while a handler waits.
    requests() {
      if (busy) return null;
      return [0, 1].map((p) => Module.ccall('knl_key_request', 'number', ['number'], [p]));
    },
    // The two fighters' x; null while a handler waits.
    fighters() {
      if (busy) return null;
      return [0, 1].map((p) => Module.ccall('knl_fighter_x', 'number', ['number'], [p]));
    },
    // Microseconds per drawn fight tick over watch-mode matches.
    benchWatch(matches) {
      return Module.ccall('knl_bench_watch', 'number', ['number'], [matches]);
    },
  };
})();

// The run's trace, the same JSON Lines as the simulator's --trace of the same run.
window.knlTrace = () => (Module.calledRun ? Module.ccall('knl_trace', 'string') : '');

var Module = {
  onRuntimeInitialized: () => KNL.boot(),
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};
