#include "console/keyboard.h"

#include <array>
#include <cstdlib>
#include <span>

#include "assertion/assertion.h"
#include "console/console.h"
#include "errors/run_error.h"

namespace console {

namespace {

// A key table row: the BIOS scan code and the event code it gives.
struct KeyRow {
  std::uint8_t scan;
  std::uint8_t code;
};

// Function keys and Alt-letters: scan code -> function code.
// clang-format off
constexpr std::array<KeyRow, 44> function_keys{{
    {0x3B, 0x20}, {0x3C, 0x21}, {0x3D, 0x22}, {0x3E, 0x23}, {0x3F, 0x24},  // F1..F5
    {0x40, 0x25}, {0x41, 0x26}, {0x42, 0x27}, {0x43, 0x28}, {0x44, 0x29},  // F6..F10
    {0x85, 0x2A}, {0x86, 0x2B},                                            // F11, F12
    {0x87, 0x2C}, {0x88, 0x2D},                                            // Shift-F11, F12
    {0x89, 0x2E}, {0x8A, 0x2F},                                            // Ctrl-F11, F12
    {0x8B, 0x30}, {0x8C, 0x31},                                            // Alt-F11, F12
    {0x1E, 'A'}, {0x30, 'B'}, {0x2E, 'C'}, {0x20, 'D'}, {0x12, 'E'}, {0x21, 'F'},
    {0x22, 'G'}, {0x23, 'H'}, {0x17, 'I'}, {0x24, 'J'}, {0x25, 'K'}, {0x26, 'L'},
    {0x32, 'M'}, {0x31, 'N'}, {0x18, 'O'}, {0x19, 'P'}, {0x10, 'Q'}, {0x13, 'R'},
    {0x1F, 'S'}, {0x14, 'T'}, {0x16, 'U'}, {0x2F, 'V'}, {0x11, 'W'}, {0x2D, 'X'},
    {0x15, 'Y'}, {0x2C, 'Z'},                                              // Alt-A..Alt-Z
}};
// clang-format on

// Editing keys: scan code -> command code.
constexpr std::array<KeyRow, 13> editing_keys{{
    {0x73, 0x02},  // Ctrl-Left
    {0x75, 0x05},  // Ctrl-End
    {0x74, 0x06},  // Ctrl-Right
    {0x47, 0x0B},  // Home
    {0x77, 0x0C},  // Ctrl-Home
    {0x4F, 0x0E},  // End
    {0x52, 0x12},  // Ins
    {0x76, 0x1A},  // Ctrl-PgDn
    {0x4D, 0x1C},  // Right
    {0x4B, 0x1D},  // Left
    {0x48, 0x1E},  // Up
    {0x50, 0x1F},  // Down
    {0x53, 0x7F},  // Del
}};

// Scan-code keys besides the range 54h..71h (Shift-, Ctrl-, Alt-F1..F10).
constexpr std::array<std::uint8_t, 18> scan_code_keys{
    0x03,                                                                    // Ctrl-2
    0x0F,                                                                    // Shift-Tab
    0x49, 0x51,                                                              // PgUp, PgDn
    0x72,                                                                    // Ctrl-PrtSc
    0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83,  // Alt-1..Alt-=
    0x84,                                                                    // Ctrl-PgUp
};
constexpr std::uint8_t shifted_function_first = 0x54, shifted_function_last = 0x71;

constexpr std::uint8_t ctrl_break_command = 0x03;

const KeyRow* find_scan(std::span<const KeyRow> table, std::uint8_t scan) {
  for (const KeyRow& row : table) {
    if (row.scan == scan) return &row;
  }
  return nullptr;
}

// The scan code of an event that came from a table; an event with no row cannot have been
// made by translate_keystroke.
std::uint8_t scan_of(std::span<const KeyRow> table, std::uint8_t code) {
  for (const KeyRow& row : table) {
    if (row.code == code) return row.scan;
  }
  MTX_UNREACHABLE();
}

KeyEvent take_held(KeyboardState& k) {
  k.holding = false;
  return k.held;
}

}  // namespace

bool translate_keystroke(std::uint16_t word, bool extended_services, KeyEvent& event) {
  if (word == 0x0000) {
    event = {KeyClass::command, ctrl_break_command};
    return true;
  }
  const auto scan = static_cast<std::uint8_t>(word >> 8);
  auto character = static_cast<std::uint8_t>(word & 0xFF);
  if (extended_services && (character == 0xE0 || character == 0xF0)) character = 0;
  if (character == 0) {
    if (scan >= shifted_function_first && scan <= shifted_function_last) {
      event = {KeyClass::scan_code, scan};
      return true;
    }
    if (const KeyRow* row = find_scan(function_keys, scan)) {
      event = {KeyClass::function, row->code};
      return true;
    }
    if (const KeyRow* row = find_scan(editing_keys, scan)) {
      event = {KeyClass::command, row->code};
      return true;
    }
    for (const std::uint8_t s : scan_code_keys) {
      if (s == scan) {
        event = {KeyClass::scan_code, scan};
        return true;
      }
    }
    return false;
  }
  if (character == 0xFD) return false;
  event = {KeyClass::character, character};
  return true;
}

bool key_waiting(Console& con) {
  KeyboardState& k = con.keyboard;
  if (k.holding) return true;
  if (!con.keys.check()) return false;
  k.holding = translate_keystroke(con.keys.read(), k.extended_services, k.held);
  return k.holding;
}

KeyEvent read_key(Console& con) {
  while (!key_waiting(con)) con.keys.wait(-1);
  return take_held(con.keyboard);
}

void discard_typed_ahead(Console& con) { con.keys.discard(); }

void await_keystroke(Console& con) { con.keys.read(); }

KeyText key_poll(Console& con) {
  if (!con.keyboard.input_is_console) {
    const int byte = con.handles.read_byte();
    if (byte == host::end_of_input) return {.end_of_input = true};
    if (byte == host::read_error) errors::raise_error(errors::code::device_io_error);
    return {1, {static_cast<std::uint8_t>(byte), 0}};
  }
  for (;;) {
    if (!key_waiting(con)) {
      con.keys.wait(key_poll_wait_ms);
      if (!key_waiting(con)) return {};
    }
    const KeyEvent event = take_held(con.keyboard);
    switch (event.kind) {
      case KeyClass::character: return {1, {event.code, 0}};
      case KeyClass::function: return {2, {0, scan_of(function_keys, event.code)}};
      case KeyClass::command:
        if (event.code == ctrl_break_command) continue;  // no scan code: dropped
        return {2, {0, scan_of(editing_keys, event.code)}};
      case KeyClass::scan_code: return {2, {0, event.code}};
    }
  }
}

}  // namespace console
