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

// Ctrl with the keys whose Ctrl character is not a letter's: the character each gives.
const ctrlCharacters = {
  Digit2: 0x00, Digit6: 0x1E, Minus: 0x1F, BracketLeft: 0x1B, BracketRight: 0x1D,
  Backslash: 0x1C, Space: 0x20,
};

// The program's keyboard tables, from its module: the keystroke words of the keys it names
// (the cursor and editing keys, F1..F12, Tab, Enter, Esc, Backspace, by modifier), of Alt
// with a key, of the ASCII characters, and the code page.
// The key names are read once, as character codes.
export function programTables(program) {
  const namedKeys = new Map();
  for (let key = 0; key < program._mtx_named_key_count(); ++key) {
    let name = '';
    for (let at = 0, c; (c = program._mtx_named_key_name_char(key, at)) !== 0; ++at) {
      name += String.fromCharCode(c);
    }
    namedKeys.set(name, key);
  }
  return {
    fromUnicode: program._mtx_cp437_from_unicode,
    asciiKeystroke: program._mtx_ascii_keystroke,
    altKeystroke: program._mtx_alt_keystroke,
    // -1 for a name the program does not know.
    namedKeystroke: (name, modifier) =>
      namedKeys.has(name) ? program._mtx_named_keystroke(namedKeys.get(name), modifier) : -1,
  };
}

function modifierIndex(alt, ctrl, shift) {
  if (alt) return 3;
  if (ctrl) return 2;
  if (shift) return 1;
  return 0;
}

// The keystroke word of a key event, or null when the event is not a key for the program
// (a modifier alone, a dead key, composition, a key the PC keyboard lacks).
// tables: programTables(program).
export function keystrokeWord(event, tables) {
  const {key, code} = event;
  const altGraph = event.getModifierState && event.getModifierState('AltGraph');
  const ctrl = event.ctrlKey && !altGraph;
  const alt = event.altKey && !altGraph;
  if (key === 'Pause' || key === 'Cancel') return ctrl ? 0x0000 : null;  // Ctrl-Break

  // The keys the program names. The function keys take every modifier but with AltGr; the
  // others Shift also with AltGr. The grey cursor and editing keys (those without a
  // character) give the character E0h but with Alt; the keypad's, with Num Lock off, do not.
  const functionKey = /^F([1-9]|1[0-2])$/.test(key);
  const m = functionKey && altGraph ? 0 : modifierIndex(alt, ctrl, event.shiftKey);
  const name = code === 'NumpadEnter' ? code : key;
  const word = tables.namedKeystroke(name, m);
  if (word >= 0) {
    const cursorBlock = !functionKey && (tables.namedKeystroke(name, 0) & 0xFF) === 0;
    return cursorBlock && !alt && !code.startsWith('Numpad') ? word | 0xE0 : word;
  }
  if ([...key].length !== 1) return null;  // a modifier, a dead key, a key with a name only

  const scan = scanCodes[code] || 0;
  if (alt && !ctrl) {
    if (scan) return tables.altKeystroke(scan);
    const lower = key.toLowerCase();
    return lower >= 'a' && lower <= 'z' ? tables.altKeystroke(tables.asciiKeystroke(lower.charCodeAt(0)) >> 8) : null;
  }
  if (ctrl) {
    const lower = key.toLowerCase();
    if (lower >= 'a' && lower <= 'z') {
      const letterScan = scan || tables.asciiKeystroke(lower.charCodeAt(0)) >> 8;
      return (letterScan << 8) | (lower.charCodeAt(0) - 0x60);
    }
    return ctrlCharacters[code] !== undefined && scan ? (scan << 8) | ctrlCharacters[code] : null;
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
    if (character === '\n') words.push(tables.namedKeystroke('Enter', 0));
    else if (character === '\t') words.push(tables.namedKeystroke('Tab', 0));
    else {
      const word = characterWord(character, tables);
      if (word !== null) words.push(word);
    }
  }
  return words;
}
