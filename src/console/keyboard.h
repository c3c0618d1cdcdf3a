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
  bool extended_services = true;
  bool input_is_console = true;
  bool holding = false;  // the holding slot is full
  KeyEvent held{};
};

// Translates one BIOS keystroke word (scan code high, character low). Returns false when the
// keystroke is discarded.
bool translate_keystroke(std::uint16_t word, bool extended_services, KeyEvent& event);

bool key_waiting(Console& con);
KeyEvent read_key(Console& con);

struct KeyText {
  std::uint8_t length = 0;
  std::uint8_t bytes[2] = {0, 0};
};
// With standard input redirected, reads one byte of it; at its end the program ends as at
// its normal end.
KeyText key_poll(Console& con);

}  // namespace console
