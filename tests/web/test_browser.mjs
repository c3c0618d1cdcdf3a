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
// title screen's pixels are compared with a golden screenshot. The figures printed at the
// end are measurements, not checks.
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
// bytes sent for each path are counted.
const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
               '.wasm': 'application/wasm'};
const sent = new Map();
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  const root = path.resolve(webDir);
  const file = path.join(root, name === '/' ? 'index.html' : name);
  if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) {
    response.writeHead(404);
    response.end();
    return;
  }
  let body = fs.readFileSync(file);
  const headers = {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                   'Cache-Control': 'no-cache'};
  if (/\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
    body = zlib.gzipSync(body, {level: 9});
    headers['Content-Encoding'] = 'gzip';
  }
  sent.set(name, (sent.get(name) || 0) + body.length);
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
  await page.setViewport({width: 752, height: 700});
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

// A value that does not convert is rejected and asked for again.
async function rejectedValue() {
  const page = await openPage();
  await typeLines(page, ['abc']);
  await waitScreen(page, 'a rejected N: Redo from start',
                   screen(withTitle({20: TITLE_ROWS[20] + ' abc'}), {22: 'Redo from start', 23: '?'}),
                   [3, 23]);
  const hint = await page.$eval('#hint', (e) => e.textContent);
  if (/not a value/.test(hint)) ok('a rejected N: the hint line says so');
  else fail('a rejected N: the hint line says so', hint);
  await typeLines(page, ['1', '4', '2']);
  await waitScreen(page, 'a rejected N: the next answer counts', resultsScreen([' .5']));
  await page.close();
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
  await page.close();
}

// Figures: load to the first drawn screen, bytes sent, key to painted echo, N = 89.
function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function measures() {
  const loads = [];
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
  const n = 89;
  const lines = [String(n)];
  for (let i = 1; i <= n; ++i) for (let j = 1; j <= n + 1; ++j) lines.push(j === n + 1 ? String(i) : i === j ? '1' : '0');
  const file = path.join(os.tmpdir(), `mtxsolve-n89-${process.pid}.txt`);
  fs.writeFileSync(file, lines.join('\n') + '\n');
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
    await rejectedValue();
    await edgeCases();
    await titlePixels();
    await fileRun();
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
