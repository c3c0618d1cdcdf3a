#!/usr/bin/env node
// The page in a real browser: headless Chromium (the system's, found on PATH or named by
// MTXSOLVE_CHROMIUM) driven through the DevTools protocol by puppeteer-core, the page served
// from a small static server on 127.0.0.1 that compresses with gzip as web servers do.
//
// Usage: test_browser.mjs WEB_DIR CLIENT_DIR [NATIVE_MTXSOLVE] [--update-golden | --benchmark]
//   WEB_DIR     the built page (build-web/web)
//   CLIENT_DIR  where puppeteer-core is installed (build-web/test-client)
//   NATIVE_MTXSOLVE  the native program, for the benchmark
//   --benchmark runs only the file run's benchmark against the native program: the page's
//               N = 89 file run side by side with the native one, its ratio printed and
//               held to its goal (the exit status says whether it holds).
//
// Keys are typed as real key events; screens are checked cell by cell (character and
// attribute) through the page's test hook, which reads the program's video memory. The
// title screen's pixels are compared with a golden screenshot; the focus ring, the glyphs'
// crispness and the phone's readable view are checked on screenshots in device pixels; the
// offline copy with the network cut (the server failing every request, and DevTools' offline
// mode). The figures printed at the end are measurements, not checks.
import {spawnSync} from 'child_process';
import fs from 'fs';
import http from 'http';
import {createRequire} from 'module';
import os from 'os';
import path from 'path';
import {fileURLToPath} from 'url';
import zlib from 'zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const updateGolden = process.argv.includes('--update-golden');
const benchmark = process.argv.includes('--benchmark');
const [webDir, clientDir, nativeProgram] = args;
if (!webDir || !clientDir) {
  console.log('usage: test_browser.mjs WEB_DIR CLIENT_DIR [NATIVE_MTXSOLVE] [--update-golden | --benchmark]');
  process.exit(2);
}
const require = createRequire(path.join(path.resolve(clientDir), 'package.json'));
let puppeteer;
try {
  puppeteer = require('puppeteer-core');
} catch (e) {
  console.log(`FAIL puppeteer-core is not installed in ${clientDir}: ` +
              `npm install --prefix ${clientDir} (see .ci/run)`);
  process.exit(1);
}
const goldenPath = path.join(here, 'golden', 'title_screen.png');

// The static server: the page's files, gzip-compressed when the browser accepts it; the
// bytes sent for each path are counted, those the service worker takes for its offline copy
// (the worker itself, and the files it asks for afresh) apart. A test can serve other bytes
// for a path (overrides), as a new build of the page would.
const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
               '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json',
               '.png': 'image/png'};
const sent = new Map();
const sentToWorker = new Map();
const overrides = new Map();
// While the network is cut, every request fails as without a network: the page's and its
// service worker's alike (DevTools' offline mode holds back only the page's own).
let networkCut = false;
const server = http.createServer((request, response) => {
  if (networkCut) {
    request.socket.destroy();
    return;
  }
  const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  const root = path.resolve(webDir);
  const file = path.join(root, name === '/' ? 'index.html' : name);
  const override = overrides.get(name === '/' ? '/index.html' : name);
  if (!override && (!file.startsWith(root + path.sep) || !fs.existsSync(file))) {
    response.writeHead(404);
    response.end();
    return;
  }
  let body = override || fs.readFileSync(file);
  const headers = {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                   'Cache-Control': 'no-cache'};
  if (/\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
    body = zlib.gzipSync(body, {level: 9});
    headers['Content-Encoding'] = 'gzip';
  }
  const forWorker = request.headers['service-worker'] === 'script' ||
                    request.headers.pragma === 'no-cache';
  const tally = forWorker ? sentToWorker : sent;
  tally.set(name, (tally.get(name) || 0) + body.length);
  response.writeHead(200, headers);
  response.end(body);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

function findChromium() {
  if (process.env.MTXSOLVE_CHROMIUM) return process.env.MTXSOLVE_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no Chromium on PATH (set MTXSOLVE_CHROMIUM)');
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mtxsolve-chromium-'));
const flags = ['--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync'];
// Chromium will not start as root with its sandbox; users are not root.
if (process.getuid?.() === 0) flags.push('--no-sandbox');
const browser = await puppeteer.launch({executablePath: findChromium(), headless: true,
                                        args: flags, userDataDir: profile});

let failures = 0;
function ok(label) { console.log(`ok   ${label}`); }
function fail(label, detail) {
  ++failures;
  console.log(`FAIL ${label}${detail ? ': ' + detail : ''}`);
}

// Screens as the terminal tests write them: rows numbered from 1, text from column 1.
const INDENT = ' '.repeat(14);
const TITLE_ROWS = {
  3: INDENT + '***   GAUSS-JORDAN ELIMINATION   ***',
  5: INDENT + '         by Quillbarrowend',
  8: INDENT + 'N Linear Equations with Unknowns  X1, X2, ... XN :',
  11: INDENT + 'A11 x X1  +  A12 x X2 ... A1N x XN  =  A1(N+1)',
  13: INDENT + 'A21 x X1  +  A22 x X2 ... A2N x XN  =  A2(N+1)',
  15: INDENT + ' :    :       :    :       :    :        :',
  17: INDENT + 'AN1 x X1  +  AN2 x X2 ... ANN x XN  =  AN(N+1)',
  20: INDENT + 'NUMBER OF UNKNOWNS ( N ) = ?',
};
const CLOSING = INDENT + '( Press any key to exit ... )';
const KEY_LINE = Array.from({length: 10}, (_, k) => String(k + 1).padEnd(8)).join('').trimEnd();
const screenAttribute = 0x1F;  // bright white on blue, every cell

function screen(rows, more = {}) {
  const all = Object.assign({}, rows, more);
  return Array.from({length: 25}, (_, i) => (all[i + 1] || '').padEnd(80));
}
function titleScreen(more = {}) { return screen(TITLE_ROWS, more); }
function withTitle(changes) {
  const rows = Object.assign({}, TITLE_ROWS);
  for (const [row, text] of Object.entries(changes)) rows[row] = text;
  return rows;
}
function resultsScreen(values) {
  const rows = {};
  values.forEach((text, i) => { rows[2 + 2 * i] = `${INDENT}X ${i + 1}   =  ${text}`; });
  rows[2 + 2 * values.length] = CLOSING;
  return screen(rows);
}

// Differences between the video memory and an expected screen, cell by cell.
function differences(video, expected) {
  const found = [];
  for (let row = 0; row < 25; ++row) {
    for (let column = 0; column < 80; ++column) {
      const [code, attribute] = video.cells[row][column];
      const want = expected[row].charCodeAt(column);
      if (code !== want || attribute !== screenAttribute) {
        found.push(`row ${row + 1} column ${column + 1}: ${code.toString(16)}/${attribute.toString(16)}` +
                   ` (expected ${want.toString(16)}/${screenAttribute.toString(16)})`);
      }
    }
  }
  return found;
}
function videoText(video) {
  return video.cells.map((row) => row.map(([code]) => String.fromCharCode(code)).join('').trimEnd());
}

async function openPage(context = browser) {
  const page = await context.newPage();
  page.on('pageerror', (error) => fail('page error', error.message));
  await page.setViewport({width: 800, height: 700});
  await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}]);
  await page.goto(origin + '/');
  await page.waitForFunction(() => window.mtxsolveTest && window.mtxsolveTest.waiting() &&
                                   window.mtxsolveTest.firstPaint !== null, {timeout: 20000});
  return page;
}

// Waits (polling, with a limit) until the video memory shows the screen; the cursor too when
// given (1-based column, row).
async function waitScreen(page, label, expected, cursor) {
  const deadline = Date.now() + 10000;
  let video = null;
  for (;;) {
    video = await page.evaluate(() => window.mtxsolveTest.video());
    const diff = video ? differences(video, expected) : ['the program is not running'];
    const cursorOk = !cursor || (video && video.column + 1 === cursor[0] && video.row + 1 === cursor[1]);
    if (diff.length === 0 && cursorOk) {
      ok(label);
      return video;
    }
    if (Date.now() > deadline) {
      fail(label, diff.length ? diff.slice(0, 5).join('; ')
                              : `cursor at ${video.column + 1},${video.row + 1}, expected ${cursor}`);
      if (video) console.log(videoText(video).map((l) => '    |' + l).join('\n'));
      return video;
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function waitEnd(page, label, code) {
  try {
    await page.waitForFunction(() => !window.mtxsolveTest.running(), {timeout: 10000});
  } catch (e) {
    fail(label, 'the program did not end');
    return;
  }
  const exitCode = await page.evaluate(() => window.mtxsolveTest.exitCode());
  const again = await page.$eval('#run-again', (b) => !b.hidden);
  if (exitCode === code && again) ok(label);
  else fail(label, `exit code ${exitCode} (expected ${code}), "Run again" shown: ${again}`);
}

// After a report the program pauses before it waits for the key, and discards keys typed
// during the pause (as the terminal tests do, a key is pressed until the run ends).
async function pressUntilEnd(page, key, label) {
  for (let i = 0; i < 40; ++i) {
    if (!(await page.evaluate(() => window.mtxsolveTest.running()))) break;
    await page.keyboard.press(key);
    await page.waitForFunction(() => !window.mtxsolveTest.running(), {timeout: 250}).catch(() => {});
  }
  await waitEnd(page, label, 0);
}

async function typeLines(page, lines) {
  for (const line of lines) {
    await page.keyboard.type(line);
    await page.keyboard.press('Enter');
  }
}

// A 3x3 system typed key by key: 2x + y - z = 8, -3x - y + 2z = -11, -2x + y + 2z = -3.
async function threeByThree() {
  const page = await openPage();
  await waitScreen(page, '3x3: title screen', titleScreen(), [44, 20]);
  const hint = await page.$eval('#hint', (e) => e.textContent);
  if (hint.startsWith('Type N')) ok('3x3: the hint line says what to do');
  else fail('3x3: the hint line says what to do', hint);
  if (await page.evaluate(() => document.activeElement.id === 'keys')) ok('3x3: the keys have the focus on load');
  else fail('3x3: the keys have the focus on load', await page.evaluate(() => document.activeElement.id));
  await typeLines(page, ['3']);
  await waitScreen(page, '3x3: first coefficient asked',
                   screen(withTitle({20: TITLE_ROWS[20] + ' 3'}), {23: INDENT + 'A  1  1   =  ?'}), [30, 23]);
  await typeLines(page, ['2', '1', '-1', '8', '-3', '-1', '2', '-11', '-2', '1', '2', '-3']);
  await waitScreen(page, '3x3: results screen', resultsScreen([' 2', ' 3', '-1']), [44, 8]);
  // What a user selects and copies, and what a screen reader is told.
  const layer = await page.$eval('#screen-text', (e) => [...e.children].map((row) => row.textContent));
  const expectedRows = resultsScreen([' 2', ' 3', '-1']);
  if (layer.length === 25 && layer.every((row, i) => row === expectedRows[i])) ok('3x3: the screen text can be selected');
  else fail('3x3: the screen text can be selected', JSON.stringify(layer.slice(0, 9)));
  const told = await page.waitForFunction(
      () => document.getElementById('reader').textContent.includes('X 3   =  -1'), {timeout: 5000})
      .then(() => true, () => false);
  if (told) ok('3x3: the results are in the live region');
  else fail('3x3: the results are in the live region', await page.$eval('#reader', (e) => e.textContent));
  await page.keyboard.press('KeyQ');
  await waitEnd(page, '3x3: a key ends the run', 0);
  await page.click('#run-again');
  await page.waitForFunction(() => window.mtxsolveTest.running() && window.mtxsolveTest.waiting());
  await waitScreen(page, '3x3: "Run again" starts afresh', titleScreen(), [44, 20]);
  await page.close();
}

// The line editor's keys on the page: Home, Ins (and the cursor shape), Backspace, Esc.
async function editingKeys() {
  const page = await openPage();
  const rows = (text) => screen(withTitle({20: TITLE_ROWS[20] + ' ' + text}));
  await page.keyboard.type('19');
  await page.keyboard.press('Home');
  await page.keyboard.type('2');
  await waitScreen(page, 'editing: Home, then typing over', rows('29'), [45, 20]);
  const normal = (await page.evaluate(() => window.mtxsolveTest.video())).shape;
  await page.keyboard.press('Insert');
  await page.keyboard.type('1');
  const video = await waitScreen(page, 'editing: Ins, then typing in', rows('219'), [46, 20]);
  if (video && video.shape[0] !== normal[0]) ok('editing: the insert cursor has its own shape');
  else fail('editing: the insert cursor has its own shape', `shapes ${normal} and ${video && video.shape}`);
  await page.keyboard.press('Backspace');
  await waitScreen(page, 'editing: Backspace', rows('29'), [45, 20]);
  const bells = await page.evaluate(() => window.mtxsolveTest.bells);
  await page.keyboard.down('Control');
  await page.keyboard.press('Home');  // no command of the line editor: the bell
  await page.keyboard.up('Control');
  await waitScreen(page, 'editing: Ctrl-Home changes nothing', rows('29'), [45, 20]);
  const rang = await page.waitForFunction((n) => window.mtxsolveTest.bells > n, {timeout: 5000}, bells)
      .then(() => true, () => false);
  if (rang) ok('editing: Ctrl-Home rings the bell');
  else fail('editing: Ctrl-Home rings the bell', 'no bell');
  await page.keyboard.press('Escape');
  await waitScreen(page, 'editing: Esc clears the line', titleScreen(), [44, 20]);
  await typeLines(page, ['1', '4', '2']);
  await waitScreen(page, 'editing: the line typed afterwards counts', resultsScreen([' .5']));
  await page.close();
}

// Ctrl-T shows and hides the key line; Ctrl-C breaks off and waits for a key.
async function keyLineAndBreak() {
  const page = await openPage();
  await page.keyboard.type('12');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyT');
  await page.keyboard.up('Control');
  const typed = withTitle({20: TITLE_ROWS[20] + ' 12'});
  await waitScreen(page, 'Ctrl-T shows the key line', screen(typed, {25: KEY_LINE}), [46, 20]);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyT');
  await page.keyboard.up('Control');
  await waitScreen(page, 'Ctrl-T hides it again', screen(typed), [46, 20]);
  // The pause before the key wait (300 ms) must leave the page running: timer ticks go on
  // meanwhile, where a blocking pause would stop them for all of it.
  await page.evaluate(() => {
    window.ticks = [];
    const tick = () => { window.ticks.push(performance.now()); window.tickTimer = setTimeout(tick, 10); };
    tick();
  });
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => window.mtxsolveTest.waiting(), {timeout: 10000});
  const longestGap = await page.evaluate(() => {
    clearTimeout(window.tickTimer);
    return Math.max(...window.ticks.slice(1).map((t, i) => t - window.ticks[i]));
  });
  if (longestGap < 250) ok(`Ctrl-C: the page runs during the pause (longest gap ${longestGap.toFixed(0)} ms)`);
  else fail('Ctrl-C: the page runs during the pause', `no timer ran for ${longestGap.toFixed(0)} ms`);
  await waitScreen(page, 'Ctrl-C: *Break* and the wait for a key',
                   screen(withTitle({20: TITLE_ROWS[20] + ' 12*Break*'}),
                          {21: 'Hit any key to return to system'}));
  if (await page.evaluate(() => window.mtxsolveTest.running())) ok('Ctrl-C: still running');
  else fail('Ctrl-C: still running', 'the program ended without waiting for a key');
  await pressUntilEnd(page, 'Enter', 'Ctrl-C: a key ends the run');
  await page.close();
}

// Characters without a key of their own (composition, on-screen keyboards) and pasted text.
async function textInput() {
  const page = await openPage();
  await page.keyboard.sendCharacter('\u00e9');  // an input event with no key event: é is 82h
  await waitScreen(page, 'text input: a composed character, as the code page\'s code',
                   screen(withTitle({20: TITLE_ROWS[20] + ' \u0082'})), [45, 20]);
  await page.keyboard.press('Escape');
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/plain', '1\r\n4\n2\n');
    document.getElementById('keys').dispatchEvent(
        new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
  });
  await waitScreen(page, 'text input: pasted lines are typed lines', resultsScreen([' .5']));
  await page.close();
}

// A value that does not convert is rejected and asked for again; the hint line says so from
// the program's own state (the one-row window of the coefficients blanks the screen's
// "Redo from start" at once), and so does the live region.
async function rejectedValues() {
  const page = await openPage();
  const hint = () => page.$eval('#hint', (e) => e.textContent);
  await typeLines(page, ['abc']);
  await waitScreen(page, 'a rejected N: Redo from start',
                   screen(withTitle({20: TITLE_ROWS[20] + ' abc'}), {22: 'Redo from start', 23: '?'}),
                   [3, 23]);
  let text = await hint();
  if (/not taken/.test(text) && /type N/.test(text)) ok('a rejected N: the hint line says so');
  else fail('a rejected N: the hint line says so', text);
  await typeLines(page, ['2']);
  const cases = [
    // typed, row 23 afterwards, the hint's pattern
    ['1x', '?', /^The line typed was not a value and was not taken: type the coefficient A 1 1 again/],
    ['1E999', '?', /^The line typed was not taken \(Overflow\): type the coefficient A 1 1 again/],
    ['4', 'A  1  2   =  ?', /^Type the coefficient A 1 2 and press Enter/],
    ['1,2', '?', /^The line typed was not a value and was not taken: type the coefficient A 1 2 again/],
  ];
  for (const [typed, row23, pattern] of cases) {
    const label = `a rejected coefficient: after "${typed}"`;
    await typeLines(page, [typed]);
    text = await page.waitForFunction((p) => new RegExp(p).test(document.getElementById('hint').textContent),
                                      {timeout: 5000}, pattern.source).then(hint, hint);
    if (pattern.test(text)) ok(`${label}, the hint says what is asked`);
    else fail(`${label}, the hint says what is asked`, text);
    const shown = (await page.evaluate(() => window.mtxsolveTest.text()))[22].trim();
    if (shown === row23) ok(`${label}, row 23 shows "${row23}"`);
    else fail(`${label}, row 23 shows "${row23}"`, shown);
  }
  const told = await page.waitForFunction(
      () => /not taken: type the coefficient A 1 2 again/.test(document.getElementById('reader').textContent),
      {timeout: 5000}).then(() => true, () => false);
  if (told) ok('a rejected coefficient: the live region says it was not taken');
  else fail('a rejected coefficient: the live region says it was not taken',
            await page.$eval('#reader', (e) => e.textContent));
  await page.close();
}

// Where the keys go. While the program runs they go to it when the screen's field or nothing
// has the focus, Tab included; Shift-Tab leaves for the buttons; after the end Tab reaches
// every control. The line under the screen always says which.
async function keysAndFocus() {
  const page = await openPage();
  const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
  const keyState = () => page.$eval('#key-state', (e) => e.dataset.state);
  const expectFocus = async (label, id, state) => {
    const [now, shown] = [await focused(), await keyState()];
    if (now === id && shown === state) ok(label);
    else fail(label, `the focus on ${now}, the line under the screen says "${shown}"`);
  };
  await expectFocus('focus: on load the keys go to the program', 'keys', 'program');
  await page.keyboard.press('Tab');
  await waitScreen(page, 'focus: Tab is the line editor\'s while the program runs',
                   titleScreen(), [52, 20]);
  await expectFocus('focus: Tab leaves the focus on the screen', 'keys', 'program');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  await expectFocus('focus: Shift-Tab moves to the buttons', 'copy', 'page');
  await page.keyboard.type('7');
  await waitScreen(page, 'focus: keys on a button do not reach the program', titleScreen(), [52, 20]);
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  await expectFocus('focus: Shift-Tab from the first button goes back to the screen', 'keys', 'program');

  // A click on the page outside the screen leaves the focus nowhere: typing still works.
  const viewport = page.viewport();
  await page.mouse.click(5, viewport.height - 5);
  await expectFocus('focus: a click outside the screen, the keys still go to the program', 'BODY', 'program');
  await page.keyboard.press('Escape');
  await typeLines(page, ['0']);
  await waitScreen(page, 'focus: typing after a click outside the screen reaches the program',
                   screen({2: CLOSING}));
  await expectFocus('focus: the first key gives the focus back to the screen', 'keys', 'program');
  await page.keyboard.press('Space');
  await waitEnd(page, 'focus: a key ends the run', 0);
  await expectFocus('focus: after the end the keys go to the page', 'keys', 'page');
  for (const id of ['run-again', 'copy', 'file']) {
    await page.keyboard.press('Tab');
    await expectFocus(`focus: after the end Tab reaches ${id}`, id, 'page');
  }
  await page.keyboard.down('Shift');
  for (let i = 0; i < 2; ++i) await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.mtxsolveTest.running() && window.mtxsolveTest.waiting());
  await waitScreen(page, 'focus: Enter on "Run again" starts a run', titleScreen(), [44, 20]);
  await expectFocus('focus: the new run has the keys', 'keys', 'program');
  await page.close();
}

// Relative luminance and contrast ratio of sRGB colours, as WCAG defines them.
function luminance([r, g, b]) {
  const channel = (v) => {
    const c = v / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}
function contrast(a, b) {
  const [x, y] = [luminance(a), luminance(b)];
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

// Decodes PNG screenshots in the page: RGBA bytes, width and height.
async function decodePngs(page, shots) {
  return page.evaluate(async (list) => Promise.all(list.map(async (base64) => {
    const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + base64)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const data = context.getImageData(0, 0, bitmap.width, bitmap.height);
    return {width: data.width, height: data.height, data: Array.from(data.data)};
  })), shots.map((shot) => Buffer.from(shot).toString('base64')));
}

// The focus ring: the pixels around the screen with the focus on it and on a button. The
// pixels that change must change with a contrast of at least 3:1, cover at least the area
// of a 2 CSS pixel thick line around the screen, and lie outside it (nothing hides them).
async function focusRing() {
  const page = await openPage();
  const box = await page.$eval('#screen-box', (e) => {
    const r = e.getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height};
  });
  const margin = 12;
  const clip = {x: box.x - margin, y: box.y - margin, width: box.width + 2 * margin,
                height: box.height + 2 * margin};
  const focusedShot = await page.screenshot({clip, type: 'png'});
  await page.focus('#copy');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const blurredShot = await page.screenshot({clip, type: 'png'});
  const [focused, blurred] = await decodePngs(page, [focusedShot, blurredShot]);
  let changed = 0, contrasting = 0, inside = 0;
  for (let y = 0; y < focused.height; ++y) {
    for (let x = 0; x < focused.width; ++x) {
      const i = (y * focused.width + x) * 4;
      const a = focused.data.slice(i, i + 3), b = blurred.data.slice(i, i + 3);
      if (a.every((v, k) => v === b[k])) continue;
      ++changed;
      if (contrast(a, b) >= 3) ++contrasting;
      if (x >= margin && x < focused.width - margin && y >= margin && y < focused.height - margin) ++inside;
    }
  }
  const needed = 2 * 2 * (box.width + box.height);
  const label = `focus ring: ${contrasting} pixels change with 3:1 contrast or more ` +
                `(a 2 px line around the screen is ${needed.toFixed(0)})`;
  if (contrasting >= needed && inside === 0) ok(label);
  else fail(label, `${changed} pixels changed, ${inside} of them on the screen`);
  await page.close();
}

// Crisp glyphs: the canvas holds the 720x400 screen with each pixel a block of whole pixels
// of its own, and the browser shows each of the canvas's pixels as one device pixel. Checked
// on a screenshot of the part in view, in device pixels.
async function crispAt(page, label) {
  const where = await page.evaluate(() => {
    const ratio = devicePixelRatio;
    const box = document.getElementById('screen-box');
    const frame = box.getBoundingClientRect();
    const canvas = document.getElementById('screen');
    const shown = canvas.getBoundingClientRect();
    // The picture: the canvas's top left corner (a margin may follow).
    const [across, down] = window.mtxsolveTest.scale();
    const unit = shown.width / canvas.width;
    const left = Math.max(shown.left, frame.left + box.clientLeft, 0);
    const top = Math.max(shown.top, frame.top + box.clientTop, 0);
    const right = Math.min(shown.left + 720 * across * unit, frame.left + box.clientLeft + box.clientWidth,
                           innerWidth);
    const bottom = Math.min(shown.top + 400 * down * unit, frame.top + box.clientTop + box.clientHeight,
                            innerHeight);
    const device = (at) => at * ratio;
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    // Every block of the picture one colour.
    let mixed = 0;
    for (let y = 0; y < 400 * down; ++y) {
      for (let x = 0; x < 720 * across; ++x) {
        const i = (y * canvas.width + x) * 4;
        const j = ((y - y % down) * canvas.width + (x - x % across)) * 4;
        if (pixels[i] !== pixels[j] || pixels[i + 1] !== pixels[j + 1] || pixels[i + 2] !== pixels[j + 2]) ++mixed;
      }
    }
    return {ratio, across, down, mixed, width: canvas.width,
            size: [device(shown.width) / canvas.width, device(shown.height) / canvas.height],
            canvas: [device(shown.left), device(shown.top)],
            clip: [Math.ceil(device(left)), Math.ceil(device(top)), Math.floor(device(right)),
                   Math.floor(device(bottom))],
            source: Array.from(pixels)};
  });
  const near = (value, to) => Math.abs(value - to) < 1e-3;
  if (!Number.isInteger(where.across) || !Number.isInteger(where.down) || where.mixed !== 0 ||
      !where.size.every((s) => near(s, 1)) || !where.canvas.every((c) => near(c, Math.round(c)))) {
    fail(label, `${where.across}x${where.down} canvas pixels per pixel (${where.mixed} mixed), ` +
                `${where.size} device pixels per canvas pixel, the corner at ${where.canvas}`);
    return;
  }
  const [x0, y0, x1, y1] = where.clip;
  const shot = await page.screenshot({type: 'png', clip: {x: x0 / where.ratio, y: y0 / where.ratio,
                                                          width: (x1 - x0) / where.ratio,
                                                          height: (y1 - y0) / where.ratio}});
  const [shown] = await decodePngs(page, [shot]);
  const [left, top] = where.canvas.map(Math.round);
  let differing = 0;
  for (let y = 0; y < shown.height; ++y) {
    for (let x = 0; x < shown.width; ++x) {
      const i = (y * shown.width + x) * 4;
      const j = ((y0 + y - top) * where.width + (x0 + x - left)) * 4;
      if (Math.max(...[0, 1, 2].map((k) => Math.abs(shown.data[i + k] - where.source[j + k]))) > 8) ++differing;
    }
  }
  const size = `${shown.width}x${shown.height}`;
  const blocks = `${where.across}x${where.down}`;
  if (differing === 0 && shown.width === x1 - x0 && shown.height === y1 - y0) {
    ok(`${label}: ${blocks} device pixels per pixel, the ${size} in view as drawn`);
  } else {
    fail(label, `${differing} of the ${size} device pixels differ from the canvas's ${blocks} blocks`);
  }
}

// The screen's size across windows: whole multiples of its pixels, the whole screen where it
// is readable; on a phone the readable view around the cursor, the whole screen a tap away.
async function legibility() {
  const windows = [
    {width: 1024, height: 768, deviceScaleFactor: 1},
    {width: 1025, height: 769, deviceScaleFactor: 1},  // centred at half a pixel
    {width: 1600, height: 1000, deviceScaleFactor: 1},
    {width: 1024, height: 768, deviceScaleFactor: 2},
    {width: 1280, height: 800, deviceScaleFactor: 1.25},
  ];
  for (const size of windows) {
    const page = await openPage();
    await page.setViewport(size);
    await page.waitForFunction((ratio) => devicePixelRatio === ratio, {}, size.deviceScaleFactor);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const name = `${size.width}x${size.height} at ${size.deviceScaleFactor}x`;
    const whole = await page.evaluate(() => {
      const box = document.getElementById('screen-box').getBoundingClientRect();
      const canvas = document.getElementById('screen').getBoundingClientRect();
      return {fits: canvas.width <= box.width + 0.5 && canvas.height <= box.height + 0.5 &&
                    canvas.right <= innerWidth && canvas.bottom <= innerHeight,
              row: canvas.height / 25};
    });
    if (whole.fits && whole.row >= 12) ok(`${name}: the whole screen, rows ${whole.row.toFixed(1)} CSS px high`);
    else fail(`${name}: the whole screen`, JSON.stringify(whole));
    await crispAt(page, `${name}: crisp`);
    await page.close();
  }

  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.on('pageerror', (error) => fail('page error', error.message));
  await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}]);
  await page.goto(origin + '/');
  await page.waitForFunction(() => window.mtxsolveTest && window.mtxsolveTest.waiting() &&
                                   window.mtxsolveTest.firstPaint !== null, {timeout: 20000});
  // The cursor's cell on the page, and the part of the screen that is in view.
  const cursorView = () => page.evaluate(() => {
    const video = window.mtxsolveTest.video();
    const box = document.getElementById('screen-box');
    const frame = box.getBoundingClientRect();
    const canvas = document.getElementById('screen').getBoundingClientRect();
    const [across, down] = window.mtxsolveTest.scale();
    const unit = canvas.width / document.getElementById('screen').width;  // CSS px per canvas px
    const cell = {width: 9 * across * unit, height: 16 * down * unit};
    const left = canvas.left + video.column * cell.width, top = canvas.top + video.row * cell.height;
    const border = box.clientLeft;
    const view = {left: Math.max(frame.left + border, 0), top: Math.max(frame.top + border, 0),
                  right: Math.min(frame.left + border + box.clientWidth, innerWidth),
                  bottom: Math.min(frame.top + border + box.clientHeight, innerHeight)};
    return {row: cell.height, inView: left >= view.left && left + cell.width <= view.right &&
                                      top >= view.top && top + cell.height <= view.bottom,
            pans: box.scrollWidth > box.clientWidth || box.scrollHeight > box.clientHeight,
            fits: canvas.width <= box.clientWidth + 0.5 && canvas.height <= box.clientHeight + 0.5};
  });
  const phone = async (label) => {
    const view = await cursorView();
    if (view.row >= 12 && view.inView && view.pans) ok(`${label} (rows ${view.row.toFixed(1)} CSS px high)`);
    else fail(label, JSON.stringify(view));
  };
  await phone('phone: readable rows with the cursor in view at the prompt for N');
  await crispAt(page, 'phone: crisp');
  await page.type('#keys', '2');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.mtxsolveTest.video().row === 22);
  await phone('phone: the view follows the cursor to the coefficient prompt');
  await page.tap('#whole-screen');
  const whole = await cursorView();
  const pressed = await page.$eval('#whole-screen', (b) => b.getAttribute('aria-pressed'));
  if (whole.fits && pressed === 'true') ok('phone: "Whole screen" shows all of it');
  else fail('phone: "Whole screen" shows all of it', JSON.stringify(whole));
  await page.tap('#whole-screen');
  await phone('phone: and back to the readable view');
  await context.close();
}

// N = 0 (nothing to solve), N = 90 (beyond the largest system), a zero on the diagonal.
async function edgeCases() {
  let page = await openPage();
  await typeLines(page, ['0']);
  await waitScreen(page, 'N = 0: nothing to solve', screen({2: CLOSING}));
  await page.keyboard.press('Space');
  await waitEnd(page, 'N = 0: a key ends the run', 0);
  await page.close();

  page = await openPage();
  await typeLines(page, ['90']);
  await waitScreen(page, 'N = 90: Subscript out of range',
                   screen(withTitle({20: TITLE_ROWS[20] + ' 90'}),
                          {21: 'Subscript out of range in module MTXSOLVE at address 0F3A:0169',
                           23: 'Hit any key to return to system'}));
  await pressUntilEnd(page, 'Enter', 'N = 90: a key ends the run');
  await page.close();

  page = await openPage();
  await typeLines(page, ['2', '0', '1', '1', '1', '1', '2']);
  const video = await page.waitForFunction(
      () => window.mtxsolveTest.text().join('\n').includes('CHANGE ROWS'), {timeout: 10000})
      .then(() => page.evaluate(() => window.mtxsolveTest.video()), () => null);
  const text = video ? videoText(video).join('\n') : '';
  if (/COEFFICIENT {2}A {2}1 {2}1 {2}= 0/.test(text) && text.includes('CHANGE ROWS AND START OVER'))
    ok('a zero diagonal: the advice to change rows');
  else fail('a zero diagonal: the advice to change rows', text);
  await page.close();
}

// The title screen's pixels against the golden screenshot (glyphs, palette, cursor).
async function titlePixels() {
  const page = await openPage();
  await waitScreen(page, 'screenshot: title screen', titleScreen(), [44, 20]);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const shot = await (await page.$('#screen')).screenshot({type: 'png'});
  fs.writeFileSync(path.join(path.dirname(path.resolve(clientDir)), 'title_screen.png'), shot);
  if (updateGolden) {
    fs.mkdirSync(path.dirname(goldenPath), {recursive: true});
    fs.writeFileSync(goldenPath, shot);
    console.log(`     golden image written: ${goldenPath}`);
  }
  const golden = fs.readFileSync(goldenPath);
  const result = await page.evaluate(async (a, b) => {
    const decode = async (base64) => {
      const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + base64)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const [x, y] = [await decode(a), await decode(b)];
    if (x.width !== y.width || x.height !== y.height) return {size: `${x.width}x${x.height} vs ${y.width}x${y.height}`};
    let differing = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      const d = Math.max(Math.abs(x.data[i] - y.data[i]), Math.abs(x.data[i + 1] - y.data[i + 1]),
                         Math.abs(x.data[i + 2] - y.data[i + 2]));
      if (d > 48) ++differing;
    }
    return {differing, pixels: x.width * x.height};
  }, shot.toString('base64'), golden.toString('base64'));
  const tolerance = 8;
  if (result.size) fail('screenshot: the golden image', `sizes differ: ${result.size}`);
  else if (result.differing <= tolerance) ok(`screenshot: the golden image (${result.differing} of ${result.pixels} pixels differ)`);
  else fail('screenshot: the golden image', `${result.differing} pixels differ (tolerance ${tolerance})`);
  await page.close();
}

// A system file opened on the page runs through the redirected mode: the dialogue shown and
// offered for download is the native transcript.
async function fileRun() {
  const page = await openPage();
  const transcripts = path.join(here, '..', 'e2e', 'transcripts');
  const expected = fs.readFileSync(path.join(transcripts, 'n2_solved.out'));
  await (await page.$('#file')).uploadFile(path.join(transcripts, 'n2_solved.in'));
  await page.waitForFunction(() => !document.getElementById('file-run').hidden, {timeout: 10000});
  const [shown, downloaded, name] = await page.evaluate(async () => {
    const link = document.getElementById('download');
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    return [document.getElementById('dialogue').textContent, Array.from(bytes), link.download];
  });
  if (Buffer.from(downloaded).equals(expected)) ok('file run: the download is the native transcript');
  else fail('file run: the download is the native transcript', Buffer.from(downloaded).toString('latin1').slice(0, 200));
  if (shown === expected.toString('latin1').replace(/\r\n/g, '\n')) ok('file run: the dialogue is shown');
  else fail('file run: the dialogue is shown', shown.slice(0, 200));
  if (name === 'n2_solved-dialogue.txt') ok('file run: the download is named after the file');
  else fail('file run: the download is named after the file', name);

  // A dialogue longer than its box opens at the results, one of a few hundred lines too: the
  // lines before its results are held at the height they will have until they come into
  // view, and are the dialogue's own.
  const long = identitySystem(24);
  for (const [file, name] of [[path.join(transcripts, 'n10_identity.in'), 'n10_identity.in'],
                              [long, path.basename(long)]]) {
    await (await page.$('#file')).uploadFile(file);
    await page.waitForFunction((n) => document.getElementById('file-name').textContent === n,
                               {timeout: 10000}, name);
    const opened = await page.evaluate(() => {
      const box = document.getElementById('dialogue');
      const results = document.getElementById('dialogue-results');
      if (results === null) return {results: 'not marked'};
      const top = box.getBoundingClientRect().top + parseFloat(getComputedStyle(box).paddingTop);
      return {scrolled: box.scrollTop, offset: results.getBoundingClientRect().top - top,
              first: results.textContent.split('\n').find((line) => line.trim() !== ''),
              focused: document.activeElement === box};
    });
    const label = `file run: the dialogue of ${name} opens at the results`;
    if (opened.scrolled > 0 && Math.abs(opened.offset) < 1 && opened.first.trim() === 'X 1   =   1' &&
        opened.focused) {
      ok(label);
    } else {
      fail(label, JSON.stringify(opened));
    }
  }
  const blocks = await page.evaluate(async () => {
    const box = document.getElementById('dialogue');
    const download = document.getElementById('download');
    const bytes = new Uint8Array(await (await fetch(download.href)).arrayBuffer());
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const heights = [];
    for (const block of box.querySelectorAll('.dialogue-lines')) {
      const held = block.getBoundingClientRect().height;
      box.scrollTop += block.getBoundingClientRect().top - box.getBoundingClientRect().top;
      await frame();
      await frame();
      heights.push([held, block.getBoundingClientRect().height]);
    }
    return {heights, same: box.textContent === new TextDecoder('latin1').decode(bytes).replace(/\r\n/g, '\n')};
  });
  if (blocks.heights.length > 1 && blocks.same &&
      blocks.heights.every(([held, shown]) => Math.abs(held - shown) < 1)) {
    ok(`file run: a long dialogue's ${blocks.heights.length} blocks before its results, as high as they are shown`);
  } else {
    fail('file run: a long dialogue\'s blocks before its results, as high as they are shown',
         JSON.stringify(blocks));
  }
  fs.unlinkSync(long);
  await page.close();
}

// An N x N identity system with the right-hand side 1, 2, ... N, as a file of its own.
function identitySystem(n) {
  const lines = [String(n)];
  for (let i = 1; i <= n; ++i) for (let j = 1; j <= n + 1; ++j) lines.push(j === n + 1 ? String(i) : i === j ? '1' : '0');
  const file = path.join(os.tmpdir(), `mtxsolve-n${n}-${process.pid}.txt`);
  fs.writeFileSync(file, lines.join('\n') + '\n');
  return file;
}

// Offline and installable: the service worker keeps the page, which then opens and runs with
// the network cut; a new build (any file changed, so a new worker) replaces the copy kept.
async function offline() {
  // Installing is not offered in a private window (the contexts made apart): asked of the
  // browser's own.
  const installing = await openPage();
  const client = await installing.createCDPSession();
  const {installabilityErrors} = await client.send('Page.getInstallabilityErrors');
  if (installabilityErrors.length === 0) ok('offline: the page can be installed as an app');
  else fail('offline: the page can be installed as an app', JSON.stringify(installabilityErrors));
  await installing.close();

  const context = await browser.createBrowserContext();
  const page = await openPage(context);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, {timeout: 10000});
  const icons = await page.evaluate(async () => {
    const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
    return Promise.all(manifest.icons.map(async (icon) => {
      const bitmap = await createImageBitmap(await (await fetch(icon.src)).blob());
      return `${icon.sizes} ${bitmap.width}x${bitmap.height}`;
    }));
  });
  if (icons.length >= 2 && icons.every((line) => line.split(' ')[0] === line.split(' ')[1])) {
    ok(`offline: the manifest's icons (${icons.map((line) => line.split(' ')[0]).join(', ')})`);
  } else {
    fail('offline: the manifest\'s icons', icons.join('; '));
  }

  const reloadOffline = async (label, whileOffline = async () => {}) => {
    await page.setOfflineMode(true);
    networkCut = true;
    try {
      await page.reload().catch(() => {});
      const loaded = await page.waitForFunction(() => window.mtxsolveTest && window.mtxsolveTest.waiting(),
                                                {timeout: 20000}).then(() => true, () => false);
      if (loaded) {
        await waitScreen(page, label, titleScreen(), [44, 20]);
        await whileOffline();
      } else {
        fail(label, 'the page did not load');
      }
      return loaded;
    } finally {
      networkCut = false;
      await page.setOfflineMode(false);
    }
  };
  // The file run's program is kept as well: a file runs with the network cut.
  const fileRunOffline = async () => {
    await (await page.$('#file')).uploadFile(path.join(here, '..', 'e2e', 'transcripts', 'n2_solved.in'));
    const ran = await page.waitForFunction(() => !document.getElementById('file-run').hidden,
                                           {timeout: 10000}).then(() => true, () => false);
    if (ran) ok('offline: a system file runs with the network cut');
    else fail('offline: a system file runs with the network cut', 'no dialogue shown');
    await page.click('#screen-box');  // the keys back to the program
  };
  if (!(await reloadOffline('offline: a reload with the network cut runs the program', fileRunOffline))) {
    await context.close();
    return;
  }
  await typeLines(page, ['1', '4', '2']);
  await waitScreen(page, 'offline: and solves', resultsScreen([' .5']));

  // A new build: a changed page, and so a worker with another version.
  const worker = fs.readFileSync(path.join(webDir, 'sw.js'), 'utf8');
  const newVersion = worker.replace(/const version = '([^']*)'/, "const version = '$1-new'");
  if (newVersion === worker) fail('offline: the worker names its version', 'no version line in sw.js');
  overrides.set('/sw.js', Buffer.from(newVersion));
  overrides.set('/index.html', Buffer.from(
      fs.readFileSync(path.join(webDir, 'index.html'), 'utf8').replace('<main>', '<main data-build="new">')));
  try {
    await page.reload();
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    // The new worker's cache, the old one dropped once it has taken over.
    const replaced = await page.waitForFunction(async () => {
      const names = await caches.keys();
      return names.length === 1 && names[0].endsWith('-new');
    }, {timeout: 10000}).then(() => true, () => false);
    await reloadOffline('offline: after a new build, the new copy runs with the network cut');
    const build = await page.$eval('main', (e) => e.dataset.build);
    const names = await page.evaluate(() => caches.keys());
    if (replaced && build === 'new') ok('offline: the new build\'s files replace the old copy');
    else fail('offline: the new build\'s files replace the old copy', `page ${build}, caches ${names}`);
  } finally {
    overrides.clear();
    await context.close();
  }
}

// Figures: load to the first drawn screen, bytes sent, key to painted echo, N = 89.
function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function measures() {
  const loads = [];
  sentToWorker.clear();
  for (let i = 0; i < 5; ++i) {
    const context = await browser.createBrowserContext();  // nothing cached
    sent.clear();
    const page = await openPage(context);
    loads.push(await page.evaluate(() => window.mtxsolveTest.firstPaint));
    // The file run's program is fetched once the screen's runs: its bytes count too.
    await page.waitForFunction(() => typeof createMtxsolve === 'function', {timeout: 10000});
    await context.close();
  }
  const bytes = [...sent.entries()];
  const total = bytes.reduce((n, [, b]) => n + b, 0);
  const fileRunBytes = (sent.get('/mtxsolve.js') || 0) + (sent.get('/mtxsolve.wasm') || 0);
  console.log(`measure: page load to the first drawn screen: median ${median(loads).toFixed(1)} ms ` +
              `(${loads.map((t) => t.toFixed(0)).join(', ')}; goal <= 150 ms)`);
  console.log(`measure: bytes sent gzipped for one load: ${total}, of which the file run's program ` +
              `${fileRunBytes}, fetched after the first screen ` +
              `(${bytes.map(([n, b]) => `${n} ${b}`).join(', ')}; goal <= 256000)`);
  const kept = [...sentToWorker.values()].reduce((n, b) => n + b, 0);
  console.log(`measure: bytes the service worker took for the offline copy in the five loads: ${kept}`);

  const page = await openPage();
  await page.evaluate(() => {
    window.keyDowns = [];
    document.addEventListener('keydown', (e) => window.keyDowns.push(e.timeStamp), true);
  });
  const frameMs = await page.evaluate(() => new Promise((resolve) => {
    const times = [];
    const step = (time) => {
      times.push(time);
      if (times.length < 11) requestAnimationFrame(step);
      else resolve((times[10] - times[0]) / 10);
    };
    requestAnimationFrame(step);
  }));
  const delays = [];
  for (const key of ['1', '2', '3', '4', '5', '6', '7', '8']) {
    const paintsBefore = await page.evaluate(() => window.mtxsolveTest.paints.length);
    await page.keyboard.press(key);
    await page.waitForFunction((n) => window.mtxsolveTest.paints.length > n, {timeout: 5000}, paintsBefore);
    const [down, paint] = await page.evaluate((n) => [window.keyDowns[window.keyDowns.length - 1],
                                                      window.mtxsolveTest.paints[n]], paintsBefore);
    delays.push(paint - down);
  }
  console.log(`measure: key event to painted echo: median ${median(delays).toFixed(1)} ms, ` +
              `max ${Math.max(...delays).toFixed(1)} ms (a frame is ${frameMs.toFixed(1)} ms; ` +
              `goal: within the next frame)`);

  await page.close();
}

// The benchmark: an N = 89 system file run on the page, from the file input's change event
// to the dialogue shown, against the native program's spawn to exit, alternated, the medians
// compared. The page's dialogue is first checked to be the native program's output.
const fileRunGoal = 2.5;
async function fileRunBenchmark() {
  if (!nativeProgram) {
    fail('file run benchmark', 'the native program is needed (NATIVE_MTXSOLVE)');
    return;
  }
  const file = identitySystem(89);
  const nativeRun = () => {
    const fd = fs.openSync(file, 'r');
    const start = process.hrtime.bigint();
    const result = spawnSync(nativeProgram, [], {stdio: [fd, 'pipe', 'ignore'], maxBuffer: 1 << 24});
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    fs.closeSync(fd);
    return {ms, output: result.stdout};
  };
  const page = await openPage();
  const input = await page.$('#file');
  const pageRun = async () => {
    const before = await page.evaluate(() => window.mtxsolveTest.fileRuns.length);
    await input.uploadFile(file);
    await page.waitForFunction((k) => window.mtxsolveTest.fileRuns.length > k, {timeout: 20000}, before);
    return page.evaluate((k) => window.mtxsolveTest.fileRuns[k], before);
  };
  await pageRun();  // the redirected build fetched and compiled, once
  const downloaded = await page.evaluate(async () =>
    Array.from(new Uint8Array(await (await fetch(document.getElementById('download').href)).arrayBuffer())));
  if (Buffer.from(downloaded).equals(nativeRun().output)) ok('file run benchmark: N = 89, the page\'s dialogue is the native output');
  else fail('file run benchmark: N = 89, the page\'s dialogue is the native output');
  const pageTimes = [];
  const nativeTimes = [];
  for (let i = 0; i < 21; ++i) {
    pageTimes.push(await pageRun());
    nativeTimes.push(nativeRun().ms);
  }
  fs.unlinkSync(file);
  await page.close();
  const ratio = median(pageTimes) / median(nativeTimes);
  const label = `file run benchmark: N = 89 on the page, change event to dialogue shown: median ` +
                `${median(pageTimes).toFixed(1)} ms; native program, spawn to exit: median ` +
                `${median(nativeTimes).toFixed(1)} ms; ratio ${ratio.toFixed(2)} (goal <= ${fileRunGoal})`;
  if (ratio <= fileRunGoal) ok(label);
  else fail(label);
}

try {
  if (benchmark) {
    await fileRunBenchmark();
  } else {
    await threeByThree();
    await editingKeys();
    await keyLineAndBreak();
    await textInput();
    await rejectedValues();
    await edgeCases();
    await keysAndFocus();
    await focusRing();
    await legibility();
    await titlePixels();
    await fileRun();
    await offline();
    await measures();
  }
} catch (error) {
  fail('browser test', error.stack);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
console.log(`${failures} failure(s)`);
process.exit(failures ? 1 : 0);
