// The page: runs the program on the screen, feeds it the keys typed, and runs system files
// through the redirected mode. Each run is a fresh instance of the program (its own memory,
// as a fresh process would have); the WebAssembly module is compiled once.
import {Screen} from './screen.js';
import {keystrokeWord, programTables, textWords} from './keys.js';
import {View} from './view.js';

const canvas = document.getElementById('screen');
const textLayer = document.getElementById('screen-text');
const keyField = document.getElementById('keys');
const screenBox = document.getElementById('screen-box');
const keyState = document.getElementById('key-state');
const hint = document.getElementById('hint');
const reader = document.getElementById('reader');
const runAgain = document.getElementById('run-again');
const copyButton = document.getElementById('copy');
const fileInput = document.getElementById('file');
const fileRun = document.getElementById('file-run');
const dialogue = document.getElementById('dialogue');
const download = document.getElementById('download');

// The page has two builds of the program: the screen's, which waits for keys, and the
// redirected one for file runs, which never waits and runs several times faster. Each is
// compiled once.
function compile(url) {
  const whole = () => fetch(url).then((r) => r.arrayBuffer()).then(WebAssembly.compile);
  return WebAssembly.compileStreaming ? WebAssembly.compileStreaming(fetch(url)).catch(whole)
                                      : whole();
}

function instantiate(create, compiled, settings) {
  return create(Object.assign({
    instantiateWasm(imports, receive) {
      compiled.then((module) => WebAssembly.instantiate(module, imports))
          .then((instance) => receive(instance));
      return {};
    },
  }, settings));
}

const screenProgram = compile('mtxsolve-screen.wasm');

const font = Uint8Array.from(atob(globalThis.mtxsolveFont), (c) => c.charCodeAt(0));
const screen = new Screen(canvas, font);
const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)');
screen.steady = reducedMotion.matches;
reducedMotion.addEventListener('change', () => { screen.steady = reducedMotion.matches; });
const view = new View(screen, screenBox, document.getElementById('screen-page'), keyField,
                      document.getElementById('whole-screen'));

// The program's own tables (filled in once the first instance is there).
let tables = null;
let codePoints = null;
let tablesFilled = null;
const tablesReady = new Promise((resolve) => { tablesFilled = resolve; });

// The keys typed and not taken yet, and the program's wait for one.
const queue = [];
let waiter = null;
let waitTimer = null;

function wake() {
  if (waiter === null) return;
  const done = waiter;
  waiter = null;
  clearTimeout(waitTimer);
  done();
}

function pushKeys(words) {
  if (!running) return;
  for (const word of words) queue.push(word);
  test.keyTimes.push(performance.now());
  wake();
}

let audio = null;
function bell() {
  ++test.bells;
  screenBox.classList.add('bell');
  setTimeout(() => screenBox.classList.remove('bell'), 120);
  try {
    audio = audio || new AudioContext();
    const tone = audio.createOscillator();
    const volume = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = 896;
    volume.gain.value = 0.05;
    tone.connect(volume).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.15);
  } catch (e) {
    // No sound on this page: the flash stays.
  }
}

const pageHost = {
  present(cells, state) {
    screen.show(cells, state);
    view.place(screen.state);
    screenChanged();
  },
  bell,
  keyCount: () => queue.length,
  keyTake: () => queue.shift(),
  keyDiscard: () => { queue.length = 0; },
  keyWait(timeoutMs, done) {
    waiter = done;
    if (timeoutMs >= 0) waitTimer = setTimeout(wake, timeoutMs);
    updateHint();
  },
};

// The run on the screen.
let program = null;
let running = false;
let exitCode = null;

async function run() {
  runAgain.hidden = true;
  queue.length = 0;
  exitCode = null;
  program = await instantiate(createMtxsolveScreen, screenProgram, {host: pageHost});
  if (tables === null) {
    tables = programTables(program);
    codePoints = Array.from({length: 256}, (_, code) => program._mtx_cp437_code_point(code));
    tablesFilled();
  }
  running = true;
  const ending = program.ccall('mtx_run', 'number', [], [], {async: true});
  focusKeys();
  showKeyState();
  fileRunProgram().catch(() => {});  // fetched again when a file is run
  exitCode = await ending;
  running = false;
  screenChanged();
  runAgain.hidden = false;
  showKeyState();
}

// What the screen says, for the hint line, the text layer and screen readers.
const codePoint = (code) => codePoints[code];
let textRows = [];
let announced = [];
let announcedRejections = 0;
let announceTimer = null;

function screenChanged() {
  if (codePoints === null) return;
  textRows = screen.textRows(codePoint);
  textLayer.replaceChildren(...textRows.map((line) => {
    const row = document.createElement('div');
    row.textContent = line;
    return row;
  }));
  updateHint();
  clearTimeout(announceTimer);
  announceTimer = setTimeout(announce, 250);
}

// Tells screen readers what changed once the screen rests: the line being edited, or the
// rows a report or the results wrote.
function announce() {
  const changed = textRows.filter((line, row) => line !== announced[row] && line.trim() !== '');
  announced = textRows;
  // A rejected line: the screen shows only the question mark again, the hint says why.
  const rejections = running ? dialogueState()?.rejected ?? 0 : 0;
  if (rejections > announcedRejections) changed.push(hint.textContent);
  announcedRejections = rejections;
  if (changed.length > 0) reader.textContent = changed.map((line) => line.trim()).join('\n');
}

// The dialogue as the program holds it (mtx_dialogue_state): the step, the coefficient's row
// and column, the lines the entry has rejected and the error that rejected the last one, and
// the error or break whose report waits for a key.
const steps = ['start', 'n', 'coefficients', 'results', 'keyWait'];

function dialogueState() {
  const at = program._mtx_dialogue_state();
  if (!at) return null;
  const words = program.HEAP16.subarray(at >> 1, (at >> 1) + 6);
  return {step: steps[words[0]], row: words[1], column: words[2], rejected: words[3] & 0xFFFF,
          error: words[4] & 0xFFFF, pending: words[5] & 0xFFFF};
}

function messageText(code) {
  const bytes = program.HEAPU8;
  let text = '';
  for (let at = program._mtx_message_text(code); bytes[at] !== 0; ++at) {
    text += String.fromCodePoint(codePoints[bytes[at]]);
  }
  return text;
}

const editingHelp = 'Esc clears the line, Ins switches insert mode, Ctrl-C breaks off.';

function hintText() {
  if (!running) {
    return exitCode === null ? 'Loading...'
        : `The program has ended (exit code ${exitCode}). Press "Run again" to solve another system.`;
  }
  const state = dialogueState();
  if (state === null) return '';
  if (state.pending !== 0) return 'Press any key to end the program.';
  const notTaken = state.error !== 0 ? `The line typed was not taken (${messageText(state.error)}): `
                                     : 'The line typed was not a value and was not taken: ';
  switch (state.step) {
    case 'n':
      return state.rejected ? notTaken + 'type N, the number of unknowns (0 to 89), again and press Enter.'
                            : 'Type N, the number of unknowns (0 to 89), and press Enter.';
    case 'coefficients': {
      const name = `A ${state.row} ${state.column}`;
      return state.rejected ? notTaken + `type the coefficient ${name} again and press Enter.`
                            : `Type the coefficient ${name} and press Enter. ${editingHelp}`;
    }
    case 'keyWait':
      return 'Press any key to end the program.';
    default:
      return '';
  }
}

function updateHint() {
  const text = hintText();
  if (hint.textContent !== text) hint.textContent = text;
}

// Keys. The text field has the focus; it also brings up the on-screen keyboard. While the
// program runs, every key goes to it when the field or nothing at all has the focus (a click
// on the page outside the screen leaves it with none), Tab too, as the line editor's key;
// Shift-Tab, a key the program has no use for, takes the focus to the page's buttons. When
// the program does not run, the page has every key, so Tab leaves the screen.
function focusKeys() {
  if (document.activeElement !== keyField) keyField.focus({preventScroll: true});
}

function focusIsNowhere() {
  const active = document.activeElement;
  return active === null || active === document.body || active === document.documentElement;
}

function keysGoToProgram() {
  return running && (document.activeElement === keyField || focusIsNowhere());
}

// Where the keys go, on the line under the screen, and the focus ring while they go to the
// program.
function showKeyState() {
  let state, text;
  if (!running) {
    state = 'page';
    text = exitCode === null ? 'Loading...'
        : 'The program has ended: keys go to the page, Tab to its buttons.';
  } else if (keysGoToProgram()) {
    state = 'program';
    text = 'Keys go to the program, Tab too. Shift-Tab moves to the buttons.';
  } else {
    state = 'page';
    text = 'Keys go to the page, not to the program: click the screen or Shift-Tab back to it.';
  }
  keyState.dataset.state = state;
  if (keyState.textContent !== text) keyState.textContent = text;
  screenBox.classList.toggle('keys-to-program', state === 'program');
}
document.addEventListener('focusin', showKeyState);
document.addEventListener('focusout', () => setTimeout(showKeyState));

// Whether a key event is the browser's to handle: paste and, with text selected on the
// screen, copy.
function browserKey(event) {
  const lower = event.key.toLowerCase();
  if (event.ctrlKey && event.shiftKey && lower === 'v') return true;
  return event.ctrlKey && lower === 'c' && hasSelection();
}

// A key for the program: its keystroke word queued, the browser's action prevented; or
// Shift-Tab, which leaves the screen.
function programKey(event) {
  if (event.key === 'Tab' && event.shiftKey && !event.ctrlKey && !event.altKey) {
    event.preventDefault();
    (runAgain.hidden ? copyButton : runAgain).focus();
    return;
  }
  if (tables === null || browserKey(event)) return;
  const word = keystrokeWord(event, tables);
  if (word === null) return;
  event.preventDefault();
  pushKeys([word]);
}

function hasSelection() {
  const selection = getSelection();
  return selection !== null && !selection.isCollapsed && selection.toString() !== '';
}

keyField.addEventListener('keydown', (event) => {
  if (event.isComposing || event.keyCode === 229) return;  // composition: see the input events
  if (running) programKey(event);
});

// With the focus nowhere the key still reaches the program, and the focus goes back to the
// field for the keys after it (and for the text that composition and on-screen keyboards
// send).
document.addEventListener('keydown', (event) => {
  if (!running || !focusIsNowhere() || event.isComposing) return;
  focusKeys();
  programKey(event);
});

keyField.addEventListener('input', (event) => {
  if (event.isComposing) return;
  if (tables !== null) {
    if (event.inputType === 'deleteContentBackward') pushKeys([0x0E08]);
    else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') pushKeys([0x1C0D]);
    else if (event.data) pushKeys(textWords(event.data, tables));
  }
  keyField.value = '';
});

keyField.addEventListener('compositionend', (event) => {
  if (tables !== null && event.data) pushKeys(textWords(event.data, tables));
  keyField.value = '';
});

keyField.addEventListener('paste', (event) => {
  event.preventDefault();
  if (tables !== null) pushKeys(textWords(event.clipboardData.getData('text/plain'), tables));
});

// A click on the screen gives the keys back to the program, unless it selected text.
document.getElementById('screen-box').addEventListener('mouseup', () => {
  if (!hasSelection()) focusKeys();
});

// Screen text as it is copied: rows without their trailing blanks, no blank rows at the end.
function plainText(lines) {
  return lines.map((line) => line.replace(/[ \u00A0]+$/, '')).join('\n').replace(/\n+$/, '\n');
}

document.addEventListener('copy', (event) => {
  const selection = getSelection();
  if (selection === null || selection.rangeCount === 0 ||
      !textLayer.contains(selection.getRangeAt(0).commonAncestorContainer)) return;
  event.preventDefault();
  event.clipboardData.setData('text/plain', plainText(selection.toString().split('\n')));
});

copyButton.addEventListener('click', async () => {
  const text = plainText(textRows);
  try {
    await navigator.clipboard.writeText(text);
    copyButton.textContent = 'Copied';
  } catch (e) {
    copyButton.textContent = 'Copy failed: select the text instead';
  }
  setTimeout(() => { copyButton.textContent = 'Copy the screen as text'; }, 1500);
  if (running) focusKeys();
});

runAgain.addEventListener('click', () => run());

// A system file through the redirected mode: its bytes are standard input, the dialogue is
// standard output, as with `mtxsolve < file > dialogue`. The redirected build is fetched once
// the screen's program runs, so that it is there when a file is chosen.
let fileProgram = null;
function fileRunProgram() {
  if (fileProgram === null) {
    const loaded = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'mtxsolve.js';
      script.onload = resolve;
      script.onerror = reject;
      document.head.append(script);
    });
    const compiled = compile('mtxsolve.wasm');
    fileProgram = loaded.then(() => compiled)
        .then(() => (settings) => instantiate(createMtxsolve, compiled, settings))
        .catch((error) => {
          fileProgram = null;  // fetched again for the next file
          throw error;
        });
  }
  return fileProgram;
}

// An instance for one file run, with its standard input and output in `run`: the input's
// bytes are set once the file is read.
function fileRunInstance(start) {
  const run = {bytes: null, offset: 0, chunks: []};
  run.instance = start({
    redirect: {
      inputIsFile: true,
      read(buffer, at, length) {
        const n = Math.min(length, run.bytes.length - run.offset);
        buffer.set(run.bytes.subarray(run.offset, run.offset + n), at);
        run.offset += n;
        return n;
      },
      write(buffer, at, length) {
        run.chunks.push(new Uint8Array(buffer.buffer, buffer.byteOffset + at, length).slice());
        return length;
      },
    },
  });
  return run;
}

// Each file runs in an instance of its own. The next one is made as soon as a run has ended,
// so that the next file need not wait for it; the first is made while the file is read.
let nextRun = null;
async function runFile(file) {
  const start = await fileRunProgram();
  const run = nextRun || fileRunInstance(start);
  nextRun = null;
  const [instance] = await Promise.all([
    run.instance, file.arrayBuffer().then((contents) => { run.bytes = new Uint8Array(contents); })]);
  const code = instance.ccall('mtx_run', 'number', ['number', 'array'], [0, []]);
  setTimeout(() => { nextRun = nextRun || fileRunInstance(start); });
  const output = new Uint8Array(run.chunks.reduce((n, chunk) => n + chunk.length, 0));
  run.chunks.reduce((at, chunk) => { output.set(chunk, at); return at + chunk.length; }, 0);
  return {output, exitCode: code};
}

// The dialogue as text: the code page's glyphs, CR LF and CR as line ends. The code points
// are all in the Basic Multilingual Plane, one UTF-16 unit each; the table gives LF itself
// for LF, a line end rather than its glyph.
const utf16 = new TextDecoder('utf-16le');
let dialogueUnits = null;
function dialogueText(output) {
  if (dialogueUnits === null) {
    dialogueUnits = Uint16Array.from(codePoints);
    dialogueUnits[0x0A] = 0x0A;
  }
  const units = new Uint16Array(output.length);
  let n = 0;
  for (let i = 0; i < output.length; ++i) {
    const byte = output[i];
    if (byte !== 0x0D) {
      units[n++] = dialogueUnits[byte];
    } else {
      units[n++] = 0x0A;
      if (output[i + 1] === 0x0A) ++i;
    }
  }
  return utf16.decode(units.subarray(0, n));
}

// The dialogue opens at its results: the lines after the last answer the program read (the
// last line with the prompt's question mark), which are the unknowns, the zero-diagonal
// message or a report, and the closing prompt. The lines before them (some 8000 for N = 89)
// are shown in blocks that the browser lays out only when they come near the view, each as
// high as its lines meanwhile, so that a long dialogue opens as fast as a short one.
const blockLines = 200;

function lineBlock(text, lines) {
  const block = document.createElement('span');
  block.className = 'dialogue-lines';
  block.style.setProperty('--lines', lines);
  block.textContent = text;
  return block;
}

function showDialogue(text) {
  const question = text.lastIndexOf('?');
  const resultsStart = question < 0 ? 0 : text.indexOf('\n', question) + 1 || text.length;
  const blocks = [];
  for (let at = 0; at < resultsStart;) {
    let end = at;
    let lines = 0;
    for (; lines < blockLines && end < resultsStart; ++lines) end = text.indexOf('\n', end) + 1 || resultsStart;
    blocks.push(lineBlock(text.slice(at, end), lines));
    at = end;
  }
  const results = document.createElement('span');
  results.id = 'dialogue-results';
  results.textContent = text.slice(resultsStart);
  dialogue.replaceChildren(...blocks, results);
  fileRun.hidden = false;
  fileRun.scrollIntoView({block: 'nearest'});
  const padding = parseFloat(getComputedStyle(dialogue).paddingTop);
  dialogue.scrollTop = results.getBoundingClientRect().top - dialogue.getBoundingClientRect().top +
                       dialogue.scrollTop - padding;
  dialogue.focus({preventScroll: true});
}

fileInput.addEventListener('change', async (event) => {
  const file = fileInput.files[0];
  if (!file) return;
  const [result] = await Promise.all([runFile(file), tablesReady]);
  document.getElementById('file-name').textContent = file.name;
  URL.revokeObjectURL(download.href);
  download.href = URL.createObjectURL(new Blob([result.output], {type: 'text/plain'}));
  download.download = file.name.replace(/\.[^.]*$/, '') + '-dialogue.txt';
  showDialogue(dialogueText(result.output));
  fileInput.value = '';
  test.fileRuns.push(performance.now() - event.timeStamp);
});

// For the page's tests: the video memory as the program holds it, and what was measured.
const test = {
  bells: 0,
  keyTimes: [],
  paints: [],
  firstPaint: null,
  running: () => running,
  exitCode: () => exitCode,
  // The visible page now: {cells: [[code, attribute] x 80] x 25, row, column, shape}.
  video() {
    if (!running) return null;
    const at = program._mtx_screen_snapshot();
    const bytes = program.HEAPU8.slice(at, at + 4006);
    const cells = [];
    for (let row = 0; row < 25; ++row) {
      cells.push([]);
      for (let column = 0; column < 80; ++column) {
        const i = (row * 80 + column) * 2;
        cells[row].push([bytes[i], bytes[i + 1]]);
      }
    }
    return {cells, row: bytes[4002], column: bytes[4003], shape: [bytes[4004], bytes[4005]]};
  },
  text: () => textRows,
  // Canvas pixels per pixel of the screen, across and down.
  scale: () => [screen.across, screen.down],
  waiting: () => waiter !== null,
  // The time from each file input's change to its dialogue shown, in milliseconds.
  fileRuns: [],
};
window.mtxsolveTest = test;
let keptOffline = false;
screen.onPaint = () => {
  test.paints.push(performance.now());
  if (test.firstPaint === null) test.firstPaint = performance.now();
  if (!keptOffline) {
    keptOffline = true;
    keepOffline();
  }
};

// Once the first screen is drawn, the service worker keeps the page's files for visits
// without the network (its downloads then do not hold up the first screen).
function keepOffline() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('sw.js')
      .catch((error) => console.warn('The page is not kept for offline use:', error));
}

run();
