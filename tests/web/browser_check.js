// The page in real browsers: Debian's Chromium, headless, driven over its
// DevTools protocol on a pipe, with and without WebGL and as a phone; and
// Firefox ESR, headless (no WebGL) and on an X display of its own (WebGL),
// driven over WebDriver BiDi on a WebSocket. The page is served from the
// unzipped folder by a static server of the check's own.
//
//   node --experimental-websocket tests/web/browser_check.js PAGE_FOLDER PAD_CARTRIDGE GOLDEN_TITLE_PNG
//
// Three copies of the page are served: /game/ as unzipped; /pad/ with the
// check's cartridge (pad_cart.s) and a palette whose every colour says its
// index, so that a screenshot reads back what the emulated machine holds;
// /broken/ with a file that is no cartridge. A game site's page
// (/site.html) shows /pad/ in a frame from another site: the server answers
// to 127.0.0.1 and to localhost, which browsers take for two sites.
// Each check waits for what it checks, with room for a busy machine, never
// for a fixed time. Prints one line per check and browser, and figures;
// exits 1 when a check fails. HALVENOR_WEB_BROWSERS names the browsers to
// run (Browsers below); HALVENOR_WEB_SHOTS a folder for screenshots.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

const Wait = Number(process.env.WAIT || 60) * 1000;
const PollMs = 100;
const Scale = 3; // the default setting
const PictureWidth = 256;
const PictureHeight = 224;
// The overlay's heading colour (overlay/menu.cpp), as the screen shows it.
const HeadingRgb = [0x80, 0xff, 0x80];
// What the player's sound is in the page: SDL's context, once it exists.
const AudioState = "Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'";
// The page's main loop: the runtime's own object in newer emscripten, a
// part of its Browser object before; nothing before the runtime is there.
const MainLoopOf =
  "(typeof MainLoop != 'undefined' ? MainLoop : typeof Browser != 'undefined' ? Browser.mainLoop : {})";
const PlayerRunning = `${MainLoopOf}.currentFrameNumber > 10`;

// ---------------------------------------------------------------------------
// Pictures: PNG files and screenshots as RGB rows

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// 8-bit RGB or RGBA, not interlaced: what Chromium and the runner write.
function decodePng(bytes) {
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || !channels || body[12] !== 0) throw new Error('unexpected PNG layout');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rgb = Buffer.alloc(width * height * 3);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? row[x - channels] : 0;
      const up = previous[x];
      const corner = x >= channels ? previous[x - channels] : 0;
      const add = [0, left, up, (left + up) >> 1, paeth(left, up, corner)][filter];
      row[x] = (row[x] + add) & 0xff;
    }
    for (let x = 0; x < width; x++) row.copy(rgb, (y * width + x) * 3, x * channels, x * channels + 3);
    previous = row;
  }
  return { width, height, rgb };
}

function pixel(picture, x, y) {
  const at = (y * picture.width + x) * 3;
  return [picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]];
}

function sameRgb(a, b) {
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
}

// The share of the golden picture's pixels that the screenshot, taken at
// `scale` screen pixels per picture pixel, shows in the same colour.
function matchingShare(shot, golden, scale) {
  let same = 0;
  for (let y = 0; y < golden.height; y++)
    for (let x = 0; x < golden.width; x++) {
      const centre = Math.floor(scale / 2);
      if (sameRgb(pixel(shot, x * scale + centre, y * scale + centre), pixel(golden, x, y))) same++;
    }
  return same / (golden.width * golden.height);
}

// The check's palette: colour n is (4n, 255 - 4n, 37n mod 256), so that a
// pixel names its index.
function indexPalette() {
  const bytes = Buffer.alloc(64 * 3);
  for (let n = 0; n < 64; n++) bytes.set([4 * n, 255 - 4 * n, (37 * n) & 0xff], 3 * n);
  return bytes;
}

function paletteIndex(rgb) {
  const n = rgb[0] / 4;
  return Number.isInteger(n) && sameRgb(rgb, [4 * n, 255 - 4 * n, (37 * n) & 0xff]) ? n : -1;
}

// ---------------------------------------------------------------------------
// The static server, which records every request it serves

const Types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.jpg': 'image/jpeg' };

// `made` answers for a page made on the spot, or says false.
function serve(root, made) {
  const served = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://x');
    const name = decodeURIComponent(url.pathname);
    const file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
    served.push(name);
    const page = made(url);
    if (page) {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end(page);
      return;
    }
    fs.readFile(file, (error, bytes) => {
      if (error || !file.startsWith(root + path.sep)) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { 'Content-Type': Types[path.extname(file)] || 'application/octet-stream' });
      response.end(bytes);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, served })));
}

// ---------------------------------------------------------------------------
// The browsers and their protocols
//
// A page, in either browser, is { evaluate, navigate, reload, key, mouse,
// screenshot, addScript, frame, console, requests, failures }; a Chromium
// page also has `send`, its DevTools protocol, for what only it emulates
// (a phone's screen and touch).

// Ends a browser and every process it started, by its group's id.
async function endProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  process.kill(-child.pid, 'SIGKILL');
  await ended;
}

// The value a DevTools or BiDi evaluation gives back, or undefined when it
// throws or the document goes away under it (a navigation or reload cuts an
// evaluation off).
async function evaluate(page, expression) {
  try {
    return await page.evaluate(expression);
  } catch (error) {
    return undefined;
  }
}

// --- Chromium, over its DevTools protocol on a pipe --------------------------

function launchChromium(profile, flags) {
  const browser = childProcess.spawn('chromium', [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--user-data-dir=' + profile, '--window-size=1280,1024', '--remote-debugging-pipe', ...flags, 'about:blank',
  ], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true });
  let log = '';
  browser.stderr.on('data', (chunk) => { log = (log + chunk).slice(-4000); });
  const waiting = new Map();
  const listeners = [];
  let nextId = 1;
  let pending = '';
  browser.stdio[4].on('data', (chunk) => {
    pending += chunk.toString('utf8');
    let end;
    while ((end = pending.indexOf('\0')) >= 0) {
      const message = JSON.parse(pending.slice(0, end));
      pending = pending.slice(end + 1);
      if (message.id && waiting.has(message.id)) {
        const { resolve, reject } = waiting.get(message.id);
        waiting.delete(message.id);
        if (message.error) reject(new Error(JSON.stringify(message.error)));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of listeners) listener(message);
      }
    }
  });
  const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject });
    browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  });
  const driver = { send, listen: (f) => listeners.push(f), log: () => log, end: () => endProcess(browser) };
  driver.openPage = () => openChromiumPage(driver);
  return driver;
}

const ChromiumKeys = {
  x: ['x', 'KeyX', 88], z: ['z', 'KeyZ', 90], Enter: ['Enter', 'Enter', 13], ' ': [' ', 'Space', 32],
  ArrowUp: ['ArrowUp', 'ArrowUp', 38], ArrowDown: ['ArrowDown', 'ArrowDown', 40],
  ArrowLeft: ['ArrowLeft', 'ArrowLeft', 37], ArrowRight: ['ArrowRight', 'ArrowRight', 39],
  Escape: ['Escape', 'Escape', 27], 2: ['2', 'Digit2', 50], 3: ['3', 'Digit3', 51],
  Alt: ['Alt', 'AltLeft', 18],
};
const AltModifier = 1;

async function openChromiumPage(browser, sessionId) {
  const tab = !sessionId;
  if (tab) {
    const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank' });
    ({ sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true }));
  }
  const send = (method, params) => browser.send(method, params, sessionId);
  const frames = [];
  const page = {
    send, console: [], requests: [], failures: [],
    async evaluate(expression) {
      const { result, exceptionDetails } = await send('Runtime.evaluate',
        { expression, awaitPromise: true, returnByValue: true });
      if (exceptionDetails) throw new Error(exceptionDetails.text);
      return result.value;
    },
    navigate: (url) => send('Page.navigate', { url }),
    reload: () => send('Page.reload', {}),
    async key(type, name, modifiers = 0) {
      const [key, code, keyCode] = ChromiumKeys[name];
      await send('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: keyCode,
                                             nativeVirtualKeyCode: keyCode, modifiers });
    },
    // type: 'mouseMoved', 'mousePressed' or 'mouseReleased'.
    mouse: (type, x, y, clickCount = 1) => send('Input.dispatchMouseEvent',
      { type, x, y, button: type === 'mouseMoved' ? 'none' : 'left', clickCount }),
    // The viewport, or a box of it, at one screen pixel per CSS pixel.
    async screenshot(clip) {
      const { data } = await send('Page.captureScreenshot', clip ? { format: 'png', clip: { ...clip, scale: 1 } }
                                                                 : { format: 'png' });
      return Buffer.from(data, 'base64');
    },
    addScript: (source) => send('Page.addScriptToEvaluateOnNewDocument', { source }),
    // The first frame of another site in the page, which runs apart, in a
    // session of its own.
    async frame() {
      const session = await waitFor('the frame\'s own session', async () => frames[0]);
      return openChromiumPage(browser, session);
    },
  };
  browser.listen((message) => {
    if (message.method === 'Target.attachedToTarget' && message.sessionId === sessionId)
      frames.push(message.params.sessionId);
    if (message.sessionId !== sessionId) return;
    const p = message.params;
    if (message.method === 'Runtime.consoleAPICalled')
      page.console.push({ type: p.type, text: p.args.map((a) => a.value ?? a.description).join(' ') });
    else if (message.method === 'Runtime.exceptionThrown')
      page.console.push({ type: 'error', text: p.exceptionDetails.exception?.description ?? p.exceptionDetails.text });
    else if (message.method === 'Log.entryAdded')
      page.console.push({ type: p.entry.level, text: p.entry.text + ' ' + (p.entry.url || '') });
    else if (message.method === 'Network.requestWillBeSent')
      page.requests.push(p.request.url);
    else if (message.method === 'Network.responseReceived' && p.response.status >= 400)
      page.failures.push(p.response.status + ' ' + p.response.url);
    else if (message.method === 'Network.loadingFailed')
      page.failures.push(p.errorText);
  });
  for (const domain of ['Runtime', 'Log', 'Network', 'Page']) await send(domain + '.enable');
  if (tab) {
    // A headless page has no window to hold the focus; without this it
    // would count as unfocused, which pauses the sound.
    await send('Emulation.setFocusEmulationEnabled', { enabled: true });
    await send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: false, flatten: true });
  }
  return page;
}

// --- Firefox, over WebDriver BiDi on a WebSocket ------------------------------

// Firefox's settings for a check: no first-run pages, updates or reports.
// A frame of another site shares the page's process: WebDriver's input
// reaches such a frame only then, and to the frame's scripts, focus and
// storage it is another site's all the same.
const FirefoxPreferences = {
  'browser.shell.checkDefaultBrowser': false, 'browser.startup.homepage_override.mstone': 'ignore',
  'datareporting.policy.dataSubmissionEnabled': false, 'toolkit.telemetry.reportingpolicy.firstRun': false,
  'app.update.disabledForTesting': true, 'browser.tabs.warnOnClose': false,
  'browser.safebrowsing.malware.enabled': false, 'browser.safebrowsing.phishing.enabled': false,
  'fission.autostart': false,
};

async function launchFirefox(profile, display) {
  fs.mkdirSync(profile, { recursive: true });
  fs.writeFileSync(path.join(profile, 'user.js'), Object.entries(FirefoxPreferences)
    .map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`).join(''));
  const env = { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1' };
  if (display) env.DISPLAY = display;
  else delete env.DISPLAY;
  const browser = childProcess.spawn('firefox-esr', [
    ...(display ? [] : ['--headless']), '--no-remote', '--profile', profile, '--remote-debugging-port=0',
    '--width=1280', '--height=1024', 'about:blank',
  ], { stdio: ['ignore', 'ignore', 'pipe'], detached: true, env });
  let log = '';
  const address = new Promise((resolve) => {
    browser.stderr.on('data', (chunk) => {
      log = (log + chunk).slice(-4000);
      const found = /WebDriver BiDi listening on (ws:\/\/[^\s]+)/.exec(log);
      if (found) resolve(found[1]);
    });
  });
  const socket = new WebSocket(await waitFor('Firefox\'s WebDriver BiDi', () =>
    Promise.race([address, new Promise((resolve) => setTimeout(resolve, PollMs))])) + '/session');
  await new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = reject; });
  const waiting = new Map();
  const listeners = [];
  let nextId = 1;
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.id && waiting.has(message.id)) {
      const { resolve, reject } = waiting.get(message.id);
      waiting.delete(message.id);
      if (message.type === 'error') reject(new Error(message.error + ': ' + message.message));
      else resolve(message.result);
    } else if (message.type === 'event') {
      for (const listener of listeners) listener(message);
    }
  };
  const send = (method, params = {}) => new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject });
    socket.send(JSON.stringify({ id, method, params }));
  });
  await send('session.new', { capabilities: {} });
  await send('session.subscribe', { events: ['log.entryAdded', 'network.beforeRequestSent',
                                             'network.responseCompleted', 'network.fetchError'] });
  const driver = {
    send, listen: (f) => listeners.push(f), log: () => log,
    async end() {
      socket.close();
      await endProcess(browser);
    },
  };
  driver.openPage = async () => {
    const { context } = await send('browsingContext.create', { type: 'tab' });
    await send('browsingContext.setViewport', { context, viewport: { width: 1280, height: 1024 } });
    return openFirefoxPage(driver, context, context);
  };
  return driver;
}

// A value as BiDi serializes it, as plain JSON.
function fromRemote(remote) {
  switch (remote.type) {
  case 'undefined': return undefined;
  case 'null': return null;
  case 'number': return typeof remote.value === 'string' ? Number(remote.value) : remote.value;
  case 'array': return remote.value.map(fromRemote);
  case 'object': return Object.fromEntries(remote.value.map(([name, value]) => [name, fromRemote(value)]));
  default: return remote.value;
  }
}

const FirefoxKeys = {
  x: 'x', z: 'z', Enter: '\uE006', ' ': ' ', ArrowUp: '\uE013', ArrowDown: '\uE015', ArrowLeft: '\uE012',
  ArrowRight: '\uE014', Escape: '\uE00C', 2: '2', 3: '3', Alt: '\uE00A',
};

// `top` is the tab's context, which takes the input and the screenshots; a
// frame's page evaluates in its own context.
function openFirefoxPage(browser, context, top) {
  const send = browser.send;
  const contextsOf = new Set([context]);
  const page = {
    console: [], requests: [], failures: [],
    async evaluate(expression) {
      const answer = await send('script.evaluate', { expression, target: { context }, awaitPromise: true,
                                                     resultOwnership: 'none' });
      if (answer.type === 'exception') throw new Error(answer.exceptionDetails.text);
      return fromRemote(answer.result);
    },
    navigate: (url) => send('browsingContext.navigate', { context, url, wait: 'none' }),
    reload: () => send('browsingContext.reload', { context, wait: 'none' }),
    key: (type, name) => send('input.performActions', { context: top, actions: [{ type: 'key', id: 'keys',
      actions: [{ type: type === 'keyDown' ? 'keyDown' : 'keyUp', value: FirefoxKeys[name] }] }] }),
    mouse(type, x, y) {
      const action = type === 'mouseMoved' ? { type: 'pointerMove', x: Math.round(x), y: Math.round(y) }
                                           : { type: type === 'mousePressed' ? 'pointerDown' : 'pointerUp', button: 0 };
      const move = { type: 'pointerMove', x: Math.round(x), y: Math.round(y) };
      return send('input.performActions', { context: top, actions: [{ type: 'pointer', id: 'mouse',
        parameters: { pointerType: 'mouse' }, actions: action.type === 'pointerMove' ? [action] : [move, action] }] });
    },
    async screenshot(clip) {
      const { data } = await send('browsingContext.captureScreenshot', clip ? { context: top,
        clip: { type: 'box', x: clip.x, y: clip.y, width: clip.width, height: clip.height } } : { context: top });
      return Buffer.from(data, 'base64');
    },
    addScript: (source) => send('script.addPreloadScript',
      { functionDeclaration: '() => ' + source, contexts: [context] }),
    async frame() {
      const child = await waitFor('the frame', async () => {
        const { contexts } = await send('browsingContext.getTree', { root: context });
        const frame = contexts[0].children && contexts[0].children[0];
        return frame && frame.url.startsWith('http') && frame.context;
      });
      return openFirefoxPage(browser, child, top);
    },
  };
  browser.listen(({ method, params }) => {
    const owner = params.source ? params.source.context : params.context;
    if (!contextsOf.has(owner)) return;
    if (method === 'log.entryAdded')
      page.console.push({ type: { warn: 'warning' }[params.level] || params.level, text: params.text });
    else if (method === 'network.beforeRequestSent')
      page.requests.push(params.request.url);
    else if (method === 'network.responseCompleted' && params.response.status >= 400)
      page.failures.push(params.response.status + ' ' + params.request.url);
    else if (method === 'network.fetchError')
      page.failures.push(params.errorText + ' ' + params.request.url);
  });
  return page;
}

// --- What the checks do with a page -------------------------------------------

async function waitFor(what, test) {
  const until = Date.now() + Wait;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > until) throw new Error('gave up waiting for ' + what);
    await new Promise((resolve) => setTimeout(resolve, PollMs));
  }
}

// Navigates, or reloads without a URL, and waits for the new document's
// player: the old one answers until the new one replaces it.
async function load(page, url) {
  await evaluate(page, 'window.leftBehind = true');
  if (url) await page.navigate(url);
  else await page.reload();
  await waitFor('the player to run', () => evaluate(page, '!window.leftBehind && ' + PlayerRunning));
}

function key(page, type, name, modifiers = 0) {
  return page.key(type, name, modifiers);
}

async function press(page, name) {
  await key(page, 'keyDown', name);
  await key(page, 'keyUp', name);
}

// The canvas as the screen shows it, at one screen pixel per CSS pixel.
async function canvasShot(page) {
  const box = await evaluate(page, `(() => { const r = canvas.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height }; })()`);
  return decodePng(await page.screenshot(box));
}

async function canvasSize(page) {
  return evaluate(page, `(() => { const r = canvas.getBoundingClientRect();
    return [canvas.width, canvas.height, r.width, r.height].join('x'); })()`);
}

// The settings file as the browser's storage for the page holds it.
function storedSettings(page) {
  return evaluate(page, `new Promise((resolve) => {
    const opened = indexedDB.open('/store');
    opened.onerror = () => resolve('');
    opened.onsuccess = () => {
      const db = opened.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); resolve(''); return; }
      const read = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/store/config.cfg');
      read.onsuccess = () => { db.close();
        resolve(read.result ? new TextDecoder().decode(read.result.contents) : ''); };
      read.onerror = () => { db.close(); resolve(''); };
    };
  })`);
}

// With HALVENOR_WEB_SHOTS set, the whole page at a moment, to look at.
async function keepShot(page, name) {
  const folder = process.env.HALVENOR_WEB_SHOTS;
  if (!folder) return;
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, browserTag + '-' + name + '.png'), await page.screenshot(null));
}

function countColour(picture, rgb) {
  let count = 0;
  for (let i = 0; i < picture.rgb.length; i += 3)
    if (sameRgb([picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]], rgb)) count++;
  return count;
}

// ---------------------------------------------------------------------------
// The checks

const results = [];
let browserName = '';
let browserTag = '';

async function check(name, body) {
  try {
    const detail = await body();
    results.push(true);
    console.log('ok   ' + browserName + ': ' + name + (detail ? ': ' + detail : ''));
  } catch (error) {
    results.push(false);
    console.log('FAIL ' + browserName + ': ' + name + ': ' + error.message);
  }
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

// The pad page's three bands (pad_cart.s), in a shot of its canvas at any
// size.
function bandsOf(shot) {
  const across = shot.width / PictureWidth, down = shot.height / PictureHeight;
  const at = (row) => paletteIndex(pixel(shot, Math.floor(8.5 * across), Math.floor((row - 8 + 0.5) * down)));
  const low = at(40), high = at(120), frames = at(200);
  return { byte: low < 0 || high < 0 ? -1 : ((high << 2) | low) & 0xff, frames };
}

async function padBands(page) {
  return bandsOf(await canvasShot(page));
}

async function waitForByte(page, byte, shot = () => canvasShot(page)) {
  let seen = -1;
  try {
    await waitFor('the byte $' + byte.toString(16), async () => (seen = bandsOf(await shot()).byte) === byte);
  } catch (error) {
    throw new Error(error.message + ' (the controller shows $' + seen.toString(16) + ')');
  }
}

async function passes(page, count) {
  const pass = await evaluate(page, MainLoopOf + '.currentFrameNumber');
  await waitFor(count + ' passes', async () =>
    (await evaluate(page, MainLoopOf + '.currentFrameNumber')) >= pass + count);
}

// The overlay's heading, once it has slid all the way in and takes the
// pointer.
async function overlayShown(page) {
  let last = -1, steady = 0;
  await waitFor('the overlay', async () => {
    const heading = countColour(await canvasShot(page), HeadingRgb);
    steady = heading > 100 && heading === last ? steady + 1 : 0;
    last = heading;
    return steady >= 3;
  });
  return last;
}

async function overlayGone(page) {
  await waitFor('the overlay to go', async () => countColour(await canvasShot(page), HeadingRgb) === 0);
}

// A script run before the page's own: a gamepad of the check's making,
// which the page sees only once the check connects it, as a browser shows
// one at its first button press.
const ScriptedGamepad = `(() => {
  const pad = { id: 'Check pad', index: 0, connected: false, mapping: 'standard', timestamp: 0,
                axes: [0, 0, 0, 0], buttons: [] };
  for (let i = 0; i < 16; i++) pad.buttons.push({ pressed: false, touched: false, value: 0 });
  let pads = [];
  Object.defineProperty(Navigator.prototype, 'getGamepads', { configurable: true, value: () => pads });
  const tell = (type) => { const event = new Event(type); event.gamepad = pad; window.dispatchEvent(event); };
  window.checkPad = {
    connect() { pad.connected = true; pads = [pad]; tell('gamepadconnected'); },
    disconnect() { pad.connected = false; pads = [null]; tell('gamepaddisconnected'); },
    hold(button, held) { pad.buttons[button] = { pressed: held, touched: held, value: held ? 1 : 0 }; },
  };
})()`;

// A point of the canvas, in the page's pixels, from a point of the picture.
async function canvasPoint(page, column, row) {
  return evaluate(page, `(() => { const r = canvas.getBoundingClientRect();
    return { x: r.left + (${column} + 0.5) * r.width / ${PictureWidth},
             y: r.top + (${row} + 0.5) * r.height / ${PictureHeight} }; })()`);
}

async function doubleClick(page, { x, y }) {
  await page.mouse('mouseMoved', x, y);
  for (const clickCount of [1, 2]) {
    await page.mouse('mousePressed', x, y, clickCount);
    await page.mouse('mouseReleased', x, y, clickCount);
  }
}

async function box(page, selector) {
  return evaluate(page, `(() => { const r = document.querySelector(${JSON.stringify(selector)})
    .getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom,
    width: r.width, height: r.height }; })()`);
}

function centre(rect, across = 0.5, down = 0.5) {
  return { x: rect.left + across * rect.width, y: rect.top + down * rect.height };
}

// The canvas lies wholly on the screen, in the game's shape.
async function fitsScreen(page) {
  const canvasBox = await box(page, 'canvas');
  const screen = await evaluate(page, '[innerWidth, innerHeight]');
  const shape = (canvasBox.width / canvasBox.height) / (PictureWidth / PictureHeight);
  return canvasBox.left >= 0 && canvasBox.top >= 0 && canvasBox.right <= screen[0] + 0.5 &&
         canvasBox.bottom <= screen[1] + 0.5 && Math.abs(shape - 1) < 0.01 && canvasBox.width >= PictureWidth;
}

async function notScrolled(page) {
  return evaluate(page, 'scrollX === 0 && scrollY === 0 && visualViewport.scale === 1 && ' +
                        'document.documentElement.scrollWidth <= innerWidth');
}

async function touch(page, type, points) {
  await page.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map((point, id) => ({ x: point.x, y: point.y, id })) });
}

// Runs `body` with a browser started afresh on a profile of its own; a
// failure anywhere in it counts as one and says what the browser logged.
async function inBrowser(launch, body) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'halvenor-profile-'));
  let browser;
  try {
    browser = await launch(profile);
    await body(browser);
  } catch (error) {
    results.push(false);
    console.log('FAIL ' + browserName + ': ' + error.message + '\n' + (browser ? browser.log() : ''));
  } finally {
    if (browser) await browser.end();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function runChecks(launch, origins, golden) {
  const { origin, otherOrigin } = origins;
  const pages = [];
  await inBrowser(launch, async (browser) => {
    const page = await browser.openPage();
    pages.push(page);

    await check('the canvas shows the game', async () => {
      await load(page, origin + '/game/');
      let share = 0;
      await waitFor('the title picture', async () => {
        share = matchingShare(await canvasShot(page), golden, Scale);
        return share > 0.95;
      });
      await keepShot(page, 'title');
      const drawing = await evaluate(page, "canvas.getContext('2d') ? 'the 2D canvas' : 'WebGL'");
      return (100 * share).toFixed(1) + '% of the title picture\'s pixels as the runner draws them, through ' +
             drawing;
    });

    await check('the line of keys names the bindings the settings hold', async () => {
      const want = 'UP, DOWN, LEFT, RIGHT, SPACE, RETURN, Z, X';
      let line = '';
      await waitFor('the named keys', async () => {
        line = await evaluate(page, "document.getElementById('padkeys').textContent");
        return line === want;
      });
      return line;
    });

    await check('the first key starts the sound and takes the note away', async () => {
      const before = await evaluate(page, AudioState);
      expect(before !== 'running', 'the sound ran before any gesture (' + before + ')');
      expect(await evaluate(page, '!soundNote.hidden'), 'no note before the first gesture');
      await press(page, 3); // the scale the page has already: nothing else happens
      await waitFor('the sound to run', async () => (await evaluate(page, AudioState)) === 'running');
      expect(await evaluate(page, 'soundNote.hidden'), 'the note stayed');
      return 'audio context ' + before + ', then running';
    });

    await check('the sound the browser stopped while the tab was away runs again when it is shown', async () => {
      const visible = (hidden) => evaluate(page, `
        Object.defineProperty(document, 'hidden', { configurable: true, value: ${hidden} });
        Object.defineProperty(document, 'visibilityState', { configurable: true,
                                                             value: '${hidden ? 'hidden' : 'visible'}' });
        document.dispatchEvent(new Event('visibilitychange'))`);
      await visible(true);
      await evaluate(page, 'Module.SDL2.audioContext.suspend()');
      await waitFor('the sound to stop', async () => (await evaluate(page, AudioState)) === 'suspended');
      await visible(false);
      await evaluate(page, 'delete document.hidden; delete document.visibilityState');
      await waitFor('the sound to run again', async () => (await evaluate(page, AudioState)) === 'running');
      // The note goes once the page hears of the resumption, a moment after
      // the context reports it.
      await waitFor('the note to go while the sound runs', async () => evaluate(page, 'soundNote.hidden'));
      return 'suspended while hidden, running once shown';
    });

    await check('"2" makes the canvas 512x448, and a reload keeps it', async () => {
      const before = await canvasSize(page);
      expect(before === '768x672x768x672', 'canvas at the default scale is ' + before);
      await press(page, 2);
      await waitFor('a 512x448 canvas', async () => (await canvasSize(page)) === '512x448x512x448');
      await waitFor('the stored scale', async () => /^Scale=2$/m.test(await storedSettings(page)));
      await load(page);
      const after = await canvasSize(page);
      expect(after === '512x448x512x448', 'after the reload the canvas is ' + after);
      return 'canvas and its box ' + after;
    });

    await check('a change is stored as the page is hidden, without waiting', async () => {
      // The passes stop, as in a tab that goes away, whose browser stops
      // the frame timer, so that only the hiding can store the change.
      // Pausing the runtime's loop instead would end the program in newer
      // emscripten, which takes a loop paused from outside for one ended.
      await press(page, 3);
      await waitFor('a 768x672 canvas', async () => (await canvasSize(page)) === '768x672x768x672');
      await evaluate(page, `window.requestAnimationFrame = () => 0;
        Object.defineProperty(document, 'hidden', { configurable: true, value: true });
        Object.defineProperty(document, 'visibilityState', { configurable: true, value: 'hidden' });
        document.dispatchEvent(new Event('visibilitychange'))`);
      await waitFor('the stored scale', async () => /^Scale=3$/m.test(await storedSettings(page)));
      // The page comes back as after a visit elsewhere: loaded again.
      await load(page);
      expect((await canvasSize(page)) === '768x672x768x672', 'the stored scale was not 3');
      await press(page, 2);
      await waitFor('a 512x448 canvas', async () => (await canvasSize(page)) === '512x448x512x448');
      await waitFor('the stored scale', async () => /^Scale=2$/m.test(await storedSettings(page)));
      return 'Scale=3 stored while no pass ran';
    });

    await check('Alt+Return asks the browser for full screen and leaves it, and the browser can too', async () => {
      // As a player presses them: held while passes run, so that the
      // player's request is made before the keys go up, and the browser
      // grants it in the handler of their release.
      const toggle = async () => {
        await key(page, 'keyDown', 'Alt');
        await key(page, 'keyDown', 'Enter', AltModifier);
        await passes(page, 2);
        await key(page, 'keyUp', 'Enter', AltModifier);
        await key(page, 'keyUp', 'Alt');
      };
      const windowAgain = async () => (await evaluate(page, 'document.fullscreenElement === null')) &&
                                      (await canvasSize(page)) === '512x448x512x448';
      await toggle();
      await waitFor('full screen', () => evaluate(page, 'document.fullscreenElement === canvas'));
      await keepShot(page, 'full-screen');
      const full = await canvasSize(page);
      await toggle();
      await waitFor('the window again', windowAgain);
      // Left by the browser, as at its Escape: the player goes back to the
      // window and stores it.
      await toggle();
      await waitFor('full screen again', () => evaluate(page, 'document.fullscreenElement === canvas'));
      await waitFor('full screen stored', async () => /^Windowed=0$/m.test(await storedSettings(page)));
      await evaluate(page, 'document.exitFullscreen()');
      await waitFor('the window after the browser left full screen', windowAgain);
      await waitFor('the window stored', async () => /^Windowed=1$/m.test(await storedSettings(page)));
      return 'full screen ' + full + ', then 512x448, by the player\'s key and by the browser';
    });

    await check('Escape opens the overlay', async () => {
      const before = countColour(await canvasShot(page), HeadingRgb);
      expect(before === 0, 'the heading colour is on the screen already');
      await press(page, 'Escape');
      const heading = await overlayShown(page);
      await keepShot(page, 'overlay');
      return heading + ' pixels of the heading';
    });

    await check('held keys reach the controller', async () => {
      await load(page, origin + '/pad/');
      const holds = [
        [['x', 'z', 'Enter', 'ArrowLeft'], 0x4b],
        [['ArrowUp', 'ArrowDown', ' ', 'ArrowRight'], 0xb4],
      ];
      const seen = [];
      await waitForByte(page, 0);
      for (const [names, byte] of holds) {
        for (const name of names) await key(page, 'keyDown', name);
        await waitForByte(page, byte);
        await keepShot(page, 'pad-' + byte.toString(16));
        for (const name of names) await key(page, 'keyUp', name);
        await waitForByte(page, 0);
        seen.push(names.join('+') + ' = $' + byte.toString(16).toUpperCase());
      }
      return seen.join(', ');
    });

    // A figure, not a check: frames are read from the cartridge's counter
    // at intervals shorter than its 64 frames.
    const passesAt = () => evaluate(page, MainLoopOf + '.currentFrameNumber');
    const start = Date.now();
    const firstPasses = await passesAt();
    let last = (await padBands(page)).frames;
    let frames = 0;
    while (Date.now() - start < 5000) {
      await new Promise((resolve) => setTimeout(resolve, 200));
      const now = (await padBands(page)).frames;
      frames += (now - last + 64) % 64;
      last = now;
    }
    const seconds = (Date.now() - start) / 1000;
    console.log('figure ' + browserName + ': passes per second ' + ((await passesAt()) - firstPasses) / seconds);
    console.log('figure ' + browserName + ': frames per second ' + frames / seconds);

    await check('a gamepad shown after start is bound in the overlay, and holds its binding when it comes back',
                async () => {
      const gamepad = await browser.openPage();
      pages.push(gamepad);
      await gamepad.addScript(ScriptedGamepad);
      await load(gamepad, origin + '/pad/');
      expect(await evaluate(gamepad, '!gamepadNote.hidden'), 'no note asks for a gamepad\'s button');
      await evaluate(gamepad, 'checkPad.connect()');
      await waitFor('the note to go', () => evaluate(gamepad, 'gamepadNote.hidden'));
      await press(gamepad, 'Escape');
      await overlayShown(gamepad);
      // The A row (overlay/menu.cpp): a double click starts the binding,
      // the gamepad's first button ends it.
      await doubleClick(gamepad, await canvasPoint(gamepad, 40, 120));
      await passes(gamepad, 2);
      await evaluate(gamepad, 'checkPad.hold(0, true)');
      await passes(gamepad, 2);
      await evaluate(gamepad, 'checkPad.hold(0, false)');
      await passes(gamepad, 2);
      await press(gamepad, 'Escape');
      await overlayGone(gamepad);
      const holdA = async () => {
        await evaluate(gamepad, 'checkPad.hold(0, true)');
        await waitForByte(gamepad, 0x01);
        await evaluate(gamepad, 'checkPad.hold(0, false)');
        await waitForByte(gamepad, 0);
      };
      await holdA();
      await evaluate(gamepad, 'checkPad.disconnect()');
      await passes(gamepad, 2);
      await evaluate(gamepad, 'checkPad.hold(0, true)');
      await passes(gamepad, 4);
      expect((await padBands(gamepad)).byte === 0, 'an unplugged gamepad still holds A');
      await evaluate(gamepad, 'checkPad.hold(0, false)');
      await evaluate(gamepad, 'checkPad.connect()');
      await holdA();
      const binding = (await storedSettings(gamepad)).match(/^ButtonA=.*$/m);
      return 'button 0 is A ($01) before and after it was unplugged' + (binding ? ' (' + binding[0] + ')' : '');
    });

    await check('in a game site\'s frame, one click gives the page the keys', async () => {
      const site = await browser.openPage();
      pages.push(site);
      await site.navigate(otherOrigin + '/site.html?' + encodeURIComponent(origin + '/pad/'));
      const frame = await site.frame();
      pages.push(frame);
      await waitFor('the player in the frame', () => evaluate(frame, PlayerRunning));
      const frameBox = await box(site, 'iframe');
      const inFrame = await box(frame, 'canvas');
      const shot = async () => {
        return decodePng(await site.screenshot({ x: frameBox.left + inFrame.left, y: frameBox.top + inFrame.top,
                                                 width: inFrame.width, height: inFrame.height }));
      };
      expect(inFrame.top >= 0 && inFrame.bottom <= frameBox.height && inFrame.right <= frameBox.width,
             'the canvas is cut by the frame: ' + JSON.stringify(inFrame));
      const message = await evaluate(frame, "document.getElementById('full').textContent");
      expect(/not allowed/.test(message), 'the frame says "' + message + '" of full screen');
      await waitForByte(site, 0, shot);
      await key(site, 'keyDown', 'x');
      await passes(frame, 4);
      expect(bandsOf(await shot()).byte === 0, 'a key reached the frame before it was clicked');
      await key(site, 'keyUp', 'x');
      const { x, y } = centre(inFrame);
      await site.mouse('mouseMoved', frameBox.left + x, frameBox.top + y);
      await site.mouse('mousePressed', frameBox.left + x, frameBox.top + y);
      await site.mouse('mouseReleased', frameBox.left + x, frameBox.top + y);
      await key(site, 'keyDown', 'x');
      await waitForByte(site, 0x01, shot);
      await key(site, 'keyUp', 'x');
      await waitForByte(site, 0, shot);
      await keepShot(site, 'frame');
      return 'canvas ' + inFrame.width + 'x' + inFrame.height + ' in an 800x700 frame; ' + message;
    });

    await check('no console error, no request outside the page\'s folder', async () => {
      const errors = pages.flatMap((p) => p.console).filter((entry) => entry.type === 'error' ||
                                                                      entry.type === 'assert');
      expect(errors.length === 0, errors.map((entry) => entry.text).join('; '));
      const requests = pages.flatMap((p) => p.requests);
      const outside = requests.filter((url) => !url.startsWith(origin + '/game/') &&
                                               !url.startsWith(origin + '/pad/') &&
                                               !url.startsWith(otherOrigin + '/site.html') &&
                                               !url.startsWith('data:'));
      expect(outside.length === 0, 'requests for ' + outside.join(', '));
      const failures = pages.flatMap((p) => p.failures);
      expect(failures.length === 0, 'failed requests: ' + failures.join(', '));
      const warnings = pages.flatMap((p) => p.console).filter((entry) => entry.type === 'warning');
      return requests.length + ' requests' +
             (warnings.length ? '; warnings: ' + warnings.map((entry) => entry.text).join('; ') : '');
    });

    await check('a fatal stop shows its message in place of the canvas, and in the console', async () => {
      const broken = await browser.openPage();
      await broken.navigate(origin + '/broken/');
      const shown = await waitFor('the message', () => evaluate(broken,
        "!document.getElementById('stopped').hidden && canvas.hidden && " +
        "document.getElementById('stopped').textContent"));
      await keepShot(broken, 'stopped');
      expect(shown.trim() === 'Unable to initialize emulator', 'the page shows "' + shown + '"');
      await waitFor('the error in the console', async () =>
        broken.console.some((entry) => entry.type === 'error' && /Unable to initialize/.test(entry.text)));
      return '"' + shown.trim() + '"';
    });
  });
}

// A phone, as the browser's device emulation plays one: its screen, its
// pixel ratio, and touch.
const Phone = { width: 390, height: 844, deviceScaleFactor: 3, mobile: true };

async function runPhoneChecks(origins) {
  const { origin } = origins;
  await inBrowser((profile) => launchChromium(profile, []), async (browser) => {
    const phone = await browser.openPage();
    const upright = async () => phone.send('Emulation.setDeviceMetricsOverride',
      { ...Phone, screenOrientation: { type: 'portraitPrimary', angle: 0 } });
    const lying = async () => phone.send('Emulation.setDeviceMetricsOverride',
      { ...Phone, width: Phone.height, height: Phone.width, screenOrientation: { type: 'landscapePrimary', angle: 90 } });
    await upright();
    await phone.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await load(phone, origin + '/game/');

    await check('on a phone the canvas fits the screen, upright and lying, and the controls never cover it ' +
                'upright', async () => {
      const sizes = [];
      const fits = async (how) => {
        await waitFor('the canvas to fit the screen ' + how, () => fitsScreen(phone));
        const canvasBox = await box(phone, 'canvas');
        sizes.push(how + ' ' + canvasBox.width.toFixed(1) + 'x' + canvasBox.height.toFixed(1));
        return canvasBox;
      };
      const canvasBox = await fits('upright');
      const controls = await box(phone, '#touch');
      expect(controls.top >= canvasBox.bottom - 0.5 && controls.bottom <= Phone.height + 0.5,
             'the controls lie at ' + JSON.stringify(controls) + ', the canvas at ' + JSON.stringify(canvasBox));
      await keepShot(phone, 'phone-upright');
      await lying();
      await fits('turned');
      await keepShot(phone, 'phone-lying');
      await load(phone);
      await fits('loaded lying');
      await upright();
      await fits('turned back');
      expect(await notScrolled(phone), 'the page scrolled or zoomed');
      await load(phone, origin + '/pad/');
      return sizes.join(', ');
    });

    await check('on a phone the touch controls hold the buttons, with several fingers', async () => {
      // Where the controls are now: the page moves them as its notes go.
      const padAt = async (across, down) => centre(await box(phone, '#pad'), across, down);
      const button = async (label) => centre(await box(phone, `[aria-label="${label}"]`));
      const labels = await evaluate(phone, `[...document.querySelectorAll('#touch [aria-label]')]
        .map((element) => element.getAttribute('aria-label')).join(', ')`);
      expect(labels === 'Direction pad, Select, Start, Settings, B, A', 'the controls are ' + labels);
      const before = await evaluate(phone, AudioState);
      await waitForByte(phone, 0);
      const holds = [
        [async () => [await padAt(0.15, 0.5), await button('A')], 0x41],
        [async () => [await padAt(0.85, 0.5), await button('B'), await button('Start')], 0x8a],
        [async () => [await padAt(0.15, 0.15)], 0x50],
      ];
      const seen = [];
      try {
        for (const [points, byte] of holds) {
          await touch(phone, 'touchStart', await points());
          await waitForByte(phone, byte);
          seen.push('$' + byte.toString(16).toUpperCase());
          await touch(phone, 'touchEnd', []);
          await waitForByte(phone, 0);
        }
        // A finger that slides across the pad changes direction; one that
        // slides off it lets its direction go.
        await touch(phone, 'touchStart', [await padAt(0.15, 0.5)]);
        await waitForByte(phone, 0x40);
        await touch(phone, 'touchMove', [await padAt(0.85, 0.85)]);
        await waitForByte(phone, 0xa0);
        await touch(phone, 'touchMove', [await padAt(1.3, -0.3)]);
        await waitForByte(phone, 0);
      } finally {
        await touch(phone, 'touchEnd', []);
      }
      expect(await evaluate(phone, AudioState) === 'running', 'the sound is ' +
             (await evaluate(phone, AudioState)) + ' after the touches');
      expect(await notScrolled(phone), 'the page scrolled or zoomed');
      return seen.join(', ') + '; sliding right-down then off: $A0, $00; sound ' + before + ', then running';
    });

    await check('on a phone the settings button opens and closes the overlay, and a tap chooses in it', async () => {
      const settings = centre(await box(phone, '[aria-label="Settings"]'));
      await touch(phone, 'touchStart', [settings]);
      await touch(phone, 'touchEnd', []);
      const heading = await overlayShown(phone);
      await keepShot(phone, 'phone-overlay');
      // A tap on the "2x" choice (overlay/menu.cpp) chooses it.
      const choice = await canvasPoint(phone, 106, 135);
      await touch(phone, 'touchStart', [choice]);
      await touch(phone, 'touchEnd', []);
      await waitFor('the 2x choice', () => evaluate(phone, 'canvas.width === 512'));
      await waitFor('the canvas to fit the screen', () => fitsScreen(phone));
      await touch(phone, 'touchStart', [settings]);
      await touch(phone, 'touchEnd', []);
      await overlayGone(phone);
      return heading + ' pixels of the heading, then none; a tap on 2x made the canvas 512 wide';
    });

    await check('on a phone nothing went to the console as an error', async () => {
      const errors = phone.console.filter((entry) => entry.type === 'error' || entry.type === 'assert');
      expect(errors.length === 0, errors.map((entry) => entry.text).join('; '));
    });
  });
}

// An X display of its own, for a browser that draws with WebGL on it: its
// name, and how to end it.
async function startDisplay() {
  const server = childProcess.spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
                                    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'], detached: true });
  let number = '';
  server.stdio[3].on('data', (chunk) => { number += chunk; });
  await waitFor('the X display', async () => /\n/.test(number));
  return { name: ':' + number.trim(), end: () => endProcess(server) };
}

// Each browser the checks run in. Firefox draws through the 2D canvas
// headless, where it has no WebGL, and with WebGL on an X display; the
// phone is Chromium's device emulation.
const Browsers = [
  { name: 'Chromium', tag: 'chromium', phone: true, launch: async (profile) => launchChromium(profile, []) },
  { name: 'Chromium without WebGL', tag: 'chromium-no-webgl',
    launch: async (profile) => launchChromium(profile, ['--disable-webgl']) },
  { name: 'Firefox headless', tag: 'firefox-headless', launch: (profile) => launchFirefox(profile, null) },
  { name: 'Firefox on an X display', tag: 'firefox-x', async launch(profile) {
    const display = await startDisplay();
    let browser;
    try {
      browser = await launchFirefox(profile, display.name);
    } catch (error) {
      await display.end();
      throw error;
    }
    const end = browser.end;
    browser.end = async () => { await end(); await display.end(); };
    return browser;
  } },
];

// A game site's page, of another site than the player's: the page in an
// 800x700 frame that allows no full screen.
function sitePage(url) {
  return '<!doctype html><title>A game site</title><link rel="icon" href="data:,"><body style="margin:0">' +
         '<iframe src="' + url + '" width="800" height="700" style="border:0"></iframe>';
}

async function main() {
  const [pageFolder, padCartridge, goldenTitle] = process.argv.slice(2);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'halvenor-web-'));
  fs.cpSync(pageFolder, path.join(work, 'game'), { recursive: true });
  fs.cpSync(pageFolder, path.join(work, 'pad'), { recursive: true });
  fs.copyFileSync(padCartridge, path.join(work, 'pad', 'game.nes'));
  fs.writeFileSync(path.join(work, 'pad', 'palette.pal'), indexPalette());
  fs.cpSync(pageFolder, path.join(work, 'broken'), { recursive: true });
  fs.writeFileSync(path.join(work, 'broken', 'game.nes'), 'not a cartridge');
  const { server } = await serve(work, (url) => url.pathname === '/site.html' &&
                                                sitePage(decodeURIComponent(url.search.slice(1))));
  const port = server.address().port;
  const origins = { origin: 'http://127.0.0.1:' + port, otherOrigin: 'http://localhost:' + port };
  const golden = decodePng(fs.readFileSync(goldenTitle));
  const chosen = (process.env.HALVENOR_WEB_BROWSERS || Browsers.map((b) => b.tag).join(' ')).split(/\s+/);
  try {
    for (const { name, tag, launch, phone } of Browsers) {
      if (!chosen.includes(tag)) continue;
      browserName = name;
      browserTag = tag;
      const started = Date.now();
      await runChecks(launch, origins, golden);
      if (phone) await runPhoneChecks(origins);
      console.log('figure ' + name + ': checks took ' + ((Date.now() - started) / 1000).toFixed(0) + ' s');
    }
  } finally {
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  process.exit(results.includes(false) ? 1 : 0);
}

main();
