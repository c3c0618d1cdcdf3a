#!/usr/bin/env node
// The page's key mapping (web/keys.js) against the PC BIOS's keystroke words: a table of key
// events (as the browser reports them: the physical code, the typed key, the modifiers) and
// the word each must give, with the program's own character tables from the built module.
//
// Usage: test_keys.mjs WEB_DIR
import {createRequire} from 'module';
import fs from 'fs';
import path from 'path';
import {fileURLToPath} from 'url';

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.resolve(process.argv[2] || '');
const require = createRequire(import.meta.url);
const createMtxsolveScreen = require(path.join(webDir, 'mtxsolve-screen.js'));
const {keystrokeWord, programTables, textWords} = await import(path.join(here, '..', '..', 'web', 'keys.js'));

const program = await createMtxsolveScreen({wasmBinary: fs.readFileSync(path.join(webDir, 'mtxsolve-screen.wasm'))});
const tables = programTables(program);

function event(code, key, modifiers = '') {
  return {code, key, shiftKey: modifiers.includes('S'), ctrlKey: modifiers.includes('C'),
          altKey: modifiers.includes('A'), getModifierState: (name) => name === 'AltGraph' && modifiers.includes('G')};
}

// code, key, modifiers (S Shift, C Ctrl, A Alt, G AltGr), expected word (null: no keystroke)
const cases = [
  ['KeyA', 'a', '', 0x1E61], ['KeyA', 'A', 'S', 0x1E41], ['Digit1', '!', 'S', 0x0221],
  ['KeyY', 'z', '', 0x157A],            // German layout: the character typed, the key's scan code
  ['KeyC', 'c', 'C', 0x2E03], ['KeyT', 't', 'C', 0x1414], ['Digit2', '2', 'C', 0x0300],
  ['BracketLeft', '[', 'C', 0x1A1B],
  ['KeyA', 'a', 'A', 0x1E00], ['Digit1', '1', 'A', 0x7800], ['Equal', '=', 'A', 0x8300],
  ['KeyQ', '@', 'G', 0x1040], ['KeyQ', '@', 'CAG', 0x1040],   // AltGr (and Ctrl-Alt as AltGr)
  ['Semicolon', 'é', '', 0x0082], ['KeyE', '€', 'G', null],   // no euro in the code page
  ['Enter', 'Enter', '', 0x1C0D], ['Enter', 'Enter', 'C', 0x1C0A], ['NumpadEnter', 'Enter', '', 0xE00D],
  ['Escape', 'Escape', '', 0x011B], ['Backspace', 'Backspace', '', 0x0E08],
  ['Backspace', 'Backspace', 'C', 0x0E7F], ['Tab', 'Tab', '', 0x0F09], ['Tab', 'Tab', 'S', 0x0F00],
  ['Home', 'Home', '', 0x47E0], ['Insert', 'Insert', '', 0x52E0], ['Delete', 'Delete', '', 0x53E0],
  ['ArrowLeft', 'ArrowLeft', 'C', 0x73E0], ['End', 'End', 'C', 0x75E0], ['PageUp', 'PageUp', 'C', 0x84E0],
  ['ArrowUp', 'ArrowUp', 'A', 0x9800],
  ['Numpad7', 'Home', '', 0x4700], ['Numpad7', '7', '', 0x4737],  // the keypad, Num Lock off and on
  ['F1', 'F1', '', 0x3B00], ['F10', 'F10', 'S', 0x5D00], ['F1', 'F1', 'C', 0x5E00],
  ['F1', 'F1', 'A', 0x6800], ['F11', 'F11', '', 0x8500], ['F12', 'F12', 'A', 0x8C00],
  ['Pause', 'Pause', 'C', 0x0000], ['Pause', 'Pause', '', null],  // Ctrl-Break
  ['ShiftLeft', 'Shift', 'S', null], ['Quote', 'Dead', '', null],
];

let failures = 0;
for (const [code, key, modifiers, expected] of cases) {
  const word = keystrokeWord(event(code, key, modifiers), tables);
  const label = `${modifiers ? modifiers + '+' : ''}${code} "${key}"`;
  if (word === expected) {
    console.log(`ok   ${label}`);
  } else {
    ++failures;
    console.log(`FAIL ${label}: ${word === null ? 'none' : word.toString(16)}, expected ` +
                `${expected === null ? 'none' : expected.toString(16)}`);
  }
}

// Text that arrives at once: each line end one Enter, characters as typed, the rest dropped.
const pasted = textWords('1\r\n-2.5\nx\u00e9\u20ac\r', tables);
const expectedPaste = [0x0231, 0x1C0D, 0x0C2D, 0x0332, 0x342E, 0x0635, 0x1C0D, 0x2D78, 0x0082, 0x1C0D];
if (JSON.stringify(pasted) === JSON.stringify(expectedPaste)) {
  console.log('ok   pasted text');
} else {
  ++failures;
  console.log(`FAIL pasted text: ${pasted.map((w) => w.toString(16)).join(' ')}`);
}
console.log(`${failures} failure(s)`);
process.exit(failures ? 1 : 0);
