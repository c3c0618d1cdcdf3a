// The page's keyboard: each KeyboardEvent becomes the keystroke word the PC's BIOS gives for
// that key (scan code high, character low), as its extended keyboard services report it.
//
// The event's physical key (code) gives the scan code; the character is the one that was
// typed (key), whatever the layout, so Shift, AltGr and dead keys give what the user sees
// on the key cap. Characters that come without a key of their own (composition, on-screen
// keyboards, paste) come from the input events of the focused text field: scan code 0 with
// the character, as a keypad Alt code gives it, or for ASCII the US keyboard's word.

// Scan codes of the physical keys (set 1, as the BIOS reports them).
const scanCodes = {
  Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
  Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C,
  Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
  KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A,
  BracketRight: 0x1B, Enter: 0x1C, KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20, KeyF: 0x21,
  KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27, Quote: 0x28,
  Backquote: 0x29, Backslash: 0x2B, KeyZ: 0x2C, KeyX: 0x2D, KeyC: 0x2E, KeyV: 0x2F,
  KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34, Slash: 0x35,
  NumpadMultiply: 0x37, Space: 0x39, Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49,
  NumpadSubtract: 0x4A, Numpad4: 0x4B, Numpad5: 0x4C, Numpad6: 0x4D, NumpadAdd: 0x4E,
  Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53,
  IntlBackslash: 0x56,
};

// The grey cursor and editing keys: their scan code, and with Ctrl and with Alt.
const editingKeys = {
  Home: [0x47, 0x77, 0x97], ArrowUp: [0x48, 0x8D, 0x98], PageUp: [0x49, 0x84, 0x99],
  ArrowLeft: [0x4B, 0x73, 0x9B], ArrowRight: [0x4D, 0x74, 0x9D], End: [0x4F, 0x75, 0x9F],
  ArrowDown: [0x50, 0x91, 0xA0], PageDown: [0x51, 0x76, 0xA1], Insert: [0x52, 0x92, 0xA2],
  Delete: [0x53, 0x93, 0xA3],
};

// F1..F10 by modifier (none, Shift, Ctrl, Alt): the first scan code of each run of ten;
// F11 and F12 likewise.
const functionBase = [0x3B, 0x54, 0x5E, 0x68];
const function11 = [0x85, 0x87, 0x89, 0x8B];

// Alt with the digit row, minus and equals.
const altDigitRow = {
  Digit1: 0x78, Digit2: 0x79, Digit3: 0x7A, Digit4: 0x7B, Digit5: 0x7C, Digit6: 0x7D,
  Digit7: 0x7E, Digit8: 0x7F, Digit9: 0x80, Digit0: 0x81, Minus: 0x82, Equal: 0x83,
};

// Ctrl with the keys whose Ctrl character is not a letter's.
const ctrlOthers = {
  Digit2: 0x0300, Digit6: 0x071E, Minus: 0x0C1F, BracketLeft: 0x1A1B, BracketRight: 0x1B1D,
  Backslash: 0x2B1C, Space: 0x3920,
};

function modifierIndex(event) {
  if (event.altKey) return 3;
  if (event.ctrlKey) return 2;
  if (event.shiftKey) return 1;
  return 0;
}

// The keystroke word of a key event, or null when the event is not a key for the program
// (a modifier alone, a dead key, composition, a key the PC keyboard lacks).
// tables: fromUnicode(codePoint) -> code or -1, asciiKeystroke(character) -> word.
export function keystrokeWord(event, tables) {
  const {key, code} = event;
  const altGraph = event.getModifierState && event.getModifierState('AltGraph');
  const ctrl = event.ctrlKey && !altGraph;
  const alt = event.altKey && !altGraph;
  const m = altGraph ? 0 : modifierIndex(event);
  if (key === 'Pause' || key === 'Cancel') return ctrl ? 0x0000 : null;  // Ctrl-Break

  if (/^F([1-9]|1[0-2])$/.test(key)) {
    const n = Number(key.slice(1));
    return (n <= 10 ? functionBase[m] + n - 1 : function11[m] + n - 11) << 8;
  }
  if (editingKeys[key] && !code.startsWith('Numpad')) {
    const [plain, withCtrl, withAlt] = editingKeys[key];
    if (alt) return withAlt << 8;
    return ((ctrl ? withCtrl : plain) << 8) | 0xE0;
  }
  if (editingKeys[key]) {  // the keypad's with Num Lock off
    const [plain, withCtrl, withAlt] = editingKeys[key];
    if (alt) return withAlt << 8;
    return (ctrl ? withCtrl : plain) << 8;
  }
  const keypad = code === 'NumpadEnter';
  switch (key) {
    case 'Enter':
      if (alt) return keypad ? 0xA600 : 0x1C00;
      return ((keypad ? 0xE0 : 0x1C) << 8) | (ctrl ? 0x0A : 0x0D);
    case 'Escape': return alt ? 0x0100 : 0x011B;
    case 'Backspace': return alt ? 0x0E00 : ctrl ? 0x0E7F : 0x0E08;
    case 'Tab': return alt ? 0xA500 : ctrl ? 0x9400 : event.shiftKey ? 0x0F00 : 0x0F09;
  }
  if ([...key].length !== 1) return null;  // a modifier, a dead key, a key with a name only

  const scan = scanCodes[code] || 0;
  if (alt && !ctrl) {
    if (altDigitRow[code]) return altDigitRow[code] << 8;
    if (scan) return scan << 8;
    const lower = key.toLowerCase();
    return lower >= 'a' && lower <= 'z' ? tables.asciiKeystroke(lower.charCodeAt(0)) & 0xFF00 : null;
  }
  if (ctrl) {
    const lower = key.toLowerCase();
    if (lower >= 'a' && lower <= 'z') {
      const letterScan = scan || tables.asciiKeystroke(lower.charCodeAt(0)) >> 8;
      return (letterScan << 8) | (lower.charCodeAt(0) - 0x60);
    }
    return ctrlOthers[code] !== undefined ? ctrlOthers[code] : null;
  }
  return characterWord(key, tables, scan);
}

// The word of a typed character: the physical key's scan code (or the US keyboard's, for
// ASCII typed without a key) with its code; scan code 0 for the rest of the code page;
// null for characters the code page lacks.
export function characterWord(character, tables, scan = 0) {
  const point = character.codePointAt(0);
  if (point < 0x80) {
    const word = tables.asciiKeystroke(point);
    return scan ? (scan << 8) | (word & 0xFF) : word;
  }
  const code = tables.fromUnicode(point);
  return code < 0 ? null : code;
}

// The words of text that arrives all at once (paste, composition, an on-screen keyboard):
// each character as if typed; a line end (CR, LF or CR LF) is Enter.
export function textWords(text, tables) {
  const words = [];
  const characters = [...text.replace(/\r\n?/g, '\n')];
  for (const character of characters) {
    if (character === '\n') words.push(0x1C0D);
    else if (character === '\t') words.push(0x0F09);
    else {
      const word = characterWord(character, tables);
      if (word !== null) words.push(word);
    }
  }
  return words;
}
