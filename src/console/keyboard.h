// The keyboard half of the console: keystrokes become key events, one fetched event waits in
// the holding slot, and three ways take keys: key_waiting (never waits), read_key (waits),
// and key_poll (a key text of 0, 1 or 2 characters, never waits for long).
#pragma once

#include <cstdint>

namespace console {

struct Console;

enum class KeyClass : std::uint8_t { character, command, function, scan_code };

struct KeyEvent {
  KeyClass kind = KeyClass::character;
  std::uint8_t code = 0;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct KeyboardState {
  bool extended_services = true;  // INT 16h 10h/11h; chosen by start-up
  bool input_is_console = true;   // standard input is the terminal; found by start-up
  bool holding = false;           // the holding slot is full
  KeyEvent held{};
};

// Translates one BIOS keystroke word (scan code high, character low). Returns false when the
// keystroke is discarded. 0000h (Ctrl-Break) is command 03h; with extended services the
// characters E0h and F0h count as no character; a keystroke without a character gives the
// event of its scan code (scan codes 54h..71h and the other scan-code keys, the function
// keys and Alt-letters, the editing keys), or is discarded when its scan code is in no key
// table; the character FDh is discarded; every other character is a character event.
// Examples: 1C0Dh -> character 0Dh; 3B00h -> function 20h (F1); 4B00h -> command 1Dh (Left);
// 4900h -> scan-code key 49h (PgUp); 0E00h (Alt-Backspace) -> discarded.
bool translate_keystroke(std::uint16_t word, bool extended_services, KeyEvent& event);

// The poll: true when an event is in the holding slot. Never waits; when the slot is empty,
// takes at most one keystroke from the key source into it (a discarded keystroke leaves the
// slot empty and gives false).
bool key_waiting(Console& con);

// Waits until an event is available and takes it out of the holding slot. Between polls it
// blocks in the key source (KeySource::wait), so waiting never spins.
KeyEvent read_key(Console& con);

// Drops the keystrokes typed ahead and not yet taken from the key source; an event already in
// the holding slot stays.
void discard_typed_ahead(Console& con);

// Waits for the next keystroke from the key source and takes it as it is, untranslated: any
// key ends the wait, Ctrl-Break and the keystrokes the key tables discard among them.
void await_keystroke(Console& con);

struct KeyText {
  std::uint8_t length = 0;
  std::uint8_t bytes[2] = {0, 0};
  bool end_of_input = false;  // redirected input has ended (length 0)
};

// How long the key poll waits for a key before it reports the empty text, so that a loop of
// key polls sleeps instead of spinning. A key arriving ends the wait at once, and so do the
// terminal's events (a resize, a continue, a hang-up, a signal), so the wait can be long: the
// final key wait wakes five times a second.
inline constexpr int key_poll_wait_ms = 200;

// The key poll. With standard input redirected, reads one byte of it as a one-character text;
// at its end the text is empty with end_of_input set (the program then ends as at its normal
// end), and a failing read raises "Device I/O error". Otherwise takes the next event: a
// character c gives the text c; a function or editing command gives 00h and the key's scan
// code; a scan-code key 00h and its scan code; Ctrl-Break (command 03h) is dropped and the
// poll starts over. When no key comes within key_poll_wait_ms, the text is empty (length 0).
// Examples: Enter -> 0Dh; F1 -> 00h 3Bh; Up -> 00h 48h; Alt-A -> 00h 1Eh; PgUp -> 00h 49h.
KeyText key_poll(Console& con);

}  // namespace console
