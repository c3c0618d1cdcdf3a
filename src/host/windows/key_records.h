// The console's key events as the PC keystroke words the BIOS extended keyboard services give
// (scan code high, character low), with the words of the shared key tables, so that a key
// gives the same word here as on a terminal.
//
// The rules, in their order (the BIOS gives Alt precedence over Ctrl over Shift):
//   - Ctrl-Break (virtual key VK_CANCEL) is 0000h;
//   - Ctrl with Alt and a printable character is AltGr: the character, as without modifiers;
//   - the cursor and editing block and F1-F12: the named key's word for its modifiers; the
//     grey keys (the enhanced flag) give E0h as the character where the word has none and Alt
//     is not held, as the extended services do (the console reads E0h as no character);
//     Shift-Tab is the back tab 0F00h;
//   - Alt with a letter, a digit, -, = or Backspace: the Alt keystroke of that key;
//   - any other key with a character: an ASCII character gives the US keyboard's word for it
//     (Ctrl-letters arrive as their control codes, Ctrl-C as 2E03h), the grey Enter and / give
//     E0h as the scan code; a character above 7Fh gives its PC character code with scan code
//     0 when the PC character set has it, and no keystroke otherwise;
//   - keys without a character (Shift, Ctrl, Alt, the locks, a dead key before its second key)
//     give no keystroke. Alt with a key not listed above gives the key's word without Alt.
// Example: Ctrl-Left on the grey block, {VK_LEFT, 4Bh, LEFT_CTRL_PRESSED | ENHANCED_KEY, 0},
// gives 73E0h; AltGr-Q on a German layout, {'Q', 10h, RIGHT_ALT | LEFT_CTRL, '@'}, gives 0340h.
#pragma once

#include <cstdint>
#include <optional>

namespace host::windows {

// The fields of a key event that the word depends on.
struct KeyRecord {
  std::uint16_t virtual_key = 0;
  std::uint16_t scan_code = 0;
  std::uint32_t control_state = 0;  // the console's control key state flags
  char32_t character = 0;           // the character the key produced (UTF-16 pairs joined); 0: none
};

// The keystroke word of a key press; nothing for a key that gives no keystroke.
std::optional<std::uint16_t> keystroke_word(const KeyRecord& key);

}  // namespace host::windows
