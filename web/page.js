// The page: runs the program on the screen, feeds it the keys typed, and runs system files
// through the redirected mode. Each run is a fresh instance of the program (its own memory,
// as a fresh process would have); the WebAssembly module is compiled once.
import {Screen} from './screen.js';
import {keystrokeWord, programTables, textWords} from './keys.js';

const canvas = document.getElementById('screen');
const textLayer = document.getElementById('screen-text');
const keyField = document.getElementById('keys');
const hint = document.getElementById('hint');
const reader = document.getElementById('reader');
const runAgain = document.getElementById('run-again');
const copyButton = document.getElementById('copy');
const fileInput = document.getElementById('file');
const fileRun = document.getElementById('file-run');
const dialogue = document.getElementById('dialogue');
const download = document.getElementById('download');

const compiled = WebAssembly.compileStreaming
    ? WebAssembly.compileStreaming(fetch('mtxsolve.wasm'))
        .catch(() => fetch('mtxsolve.wasm').then((r) => r.arrayBuffer()).then(WebAssembly.compile))
    : fetch('mtxsolve.wasm').then((r) => r.arrayBuffer()).then(WebAssembly.compile);

function instantiate(settings) {
  return createMtxsolve(Object.assign({
    instantiateWasm(imports, receive) {
      compiled.then((module) => WebAssembly.instantiate(module, imports))
          .then((instance) => receive(instance));
      return {};
    },
  }, settings));
}

const font = Uint8Array.from(atob(globalThis.mtxsolveFont), (c) => c.charCodeAt(0));
const screen = new Screen(canvas, font);
const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)');
screen.steady = reducedMotion.matches;
reducedMotion.addEventListener('change', () => { screen.steady = reducedMotion.matches; });

// Pixels stay crisp when the screen is shown at its size or larger; smaller, they are
// smoothed, so that no row or column of a glyph is dropped.
new ResizeObserver(([entry]) => {
  const width = entry.contentRect.width * devicePixelRatio;
  canvas.style.imageRendering = width >= canvas.width ? 'pixelated' : 'auto';
}).observe(canvas);

// The program's own tables (filled in once the first instance is there).
let tables = null;
let codePoints = null;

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
  canvas.parentElement.classList.add('bell');
  setTimeout(() => canvas.parentElement.classList.remove('bell'), 120);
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
    screenChanged();
  },
  bell,
  keyCount: () => queue.length,
  keyTake: () => queue.shift(),
  keyDiscard: () => { queue.length = 0; },
  keyWait(timeoutMs, done) {
    waiter = done;
    if (timeoutMs >= 0) waitTimer = setTimeout(wake, timeoutMs);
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
  program = await instantiate({host: pageHost});
  if (tables === null) {
    tables = programTables(program);
    codePoints = Array.from({length: 256}, (_, code) => program._mtx_cp437_code_point(code));
  }
  running = true;
  const ending = program.ccall('mtx_run', 'number', [], [], {async: true});
  focusKeys();
  exitCode = await ending;
  running = false;
  screenChanged();
  runAgain.hidden = false;
}

// What the screen says, for the hint line, the text layer and screen readers.
const codePoint = (code) => codePoints[code];
let textRows = [];
let announced = [];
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
  if (changed.length > 0) reader.textContent = changed.map((line) => line.trim()).join('\n');
}

function updateHint() {
  const all = textRows.join('\n');
  const cursorRow = textRows[screen.state.row] || '';
  const coefficient = /A\s+(\d+)\s+(\d+)\s+=\s+\?/.exec(cursorRow);
  if (!running) {
    hint.textContent = exitCode === null ? 'Loading...'
        : `The program has ended (exit code ${exitCode}). Press "Run again" to solve another system.`;
  } else if (/NUMBER OF UNKNOWNS/.test(cursorRow)) {
    hint.textContent = 'Type N, the number of unknowns (0 to 89), and press Enter.';
  } else if (cursorRow.trim() === '?' && /Redo from start/.test(all)) {
    hint.textContent = 'The line was not a value: type it again and press Enter.';
  } else if (coefficient) {
    hint.textContent = `Type the coefficient A ${coefficient[1]} ${coefficient[2]} and press Enter. ` +
        'Esc clears the line, Ins switches insert mode, Ctrl-C breaks off.';
  } else if (/Press any key to exit|Hit any key/.test(all)) {
    hint.textContent = 'Press any key to end the program.';
  } else {
    hint.textContent = '';
  }
}

// Keys. The text field has the focus; it also brings up the on-screen keyboard.
function focusKeys() {
  if (document.activeElement !== keyField) keyField.focus({preventScroll: true});
}

function hasSelection() {
  const selection = getSelection();
  return selection !== null && !selection.isCollapsed && selection.toString() !== '';
}

keyField.addEventListener('keydown', (event) => {
  if (event.isComposing || event.keyCode === 229) return;  // composition: see the input events
  const lower = event.key.toLowerCase();
  if (event.ctrlKey && event.shiftKey && lower === 'v') return;  // the browser pastes
  if (event.ctrlKey && lower === 'c' && hasSelection()) return;    // the browser copies
  if (tables === null) return;
  const word = keystrokeWord(event, tables);
  if (word === null) return;
  event.preventDefault();
  pushKeys([word]);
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
  focusKeys();
});

runAgain.addEventListener('click', () => run());

// A system file through the redirected mode: its bytes are standard input, the dialogue is
// standard output, as with `mtxsolve < file > dialogue`.
async function runFile(bytes) {
  const chunks = [];
  let offset = 0;
  const started = performance.now();
  const instance = await instantiate({
    host: {
      present() {}, bell() {}, keyCount: () => 0, keyTake: () => 0, keyDiscard() {},
      keyWait(timeoutMs, done) { if (timeoutMs >= 0) setTimeout(done, timeoutMs); },
    },
    redirect: {
      read(buffer, at, length) {
        const n = Math.min(length, bytes.length - offset);
        buffer.set(bytes.subarray(offset, offset + n), at);
        offset += n;
        return n;
      },
      write(buffer, at, length) {
        chunks.push(new Uint8Array(buffer.buffer, buffer.byteOffset + at, length).slice());
        return length;
      },
    },
  });
  const code = await instance.ccall('mtx_run', 'number', [], [], {async: true});
  const output = new Uint8Array(chunks.reduce((n, chunk) => n + chunk.length, 0));
  chunks.reduce((at, chunk) => { output.set(chunk, at); return at + chunk.length; }, 0);
  return {output, exitCode: code, ms: performance.now() - started};
}

function dialogueText(output) {
  let text = '';
  for (const byte of output) text += byte === 0x0D || byte === 0x0A ? String.fromCharCode(byte) : String.fromCodePoint(codePoints[byte]);
  return text.replace(/\r\n|\r/g, '\n');
}

fileInput.addEventListener('change', async () => {
  const file = fileInput.files[0];
  if (!file) return;
  const result = await runFile(new Uint8Array(await file.arrayBuffer()));
  dialogue.textContent = dialogueText(result.output);
  document.getElementById('file-name').textContent = file.name;
  URL.revokeObjectURL(download.href);
  download.href = URL.createObjectURL(new Blob([result.output], {type: 'text/plain'}));
  download.download = file.name.replace(/\.[^.]*$/, '') + '-dialogue.txt';
  fileRun.hidden = false;
  fileInput.value = '';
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
  waiting: () => waiter !== null,
  runFile: async (text) => {
    const result = await runFile(new TextEncoder().encode(text));
    return {output: Array.from(result.output), exitCode: result.exitCode, ms: result.ms};
  },
};
window.mtxsolveTest = test;
screen.onPaint = (time) => {
  test.paints.push(performance.now());
  if (test.firstPaint === null) test.firstPaint = performance.now();
};

run();
