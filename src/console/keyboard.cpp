#include "console/keyboard.h"

#include <array>
#include <cstdlib>
#include <span>

#include "assertion/assertion.h"
#include "console/console.h"
#include "errors/run_error.h"
#include "host/keystrokes.h"

namespace console {

namespace {

// A key table row: the BIOS scan code and the event code it gives. The scan codes are taken
// from the keyboard's own words (host/keystrokes.h), so that each key's word is stated once.
struct KeyRow {
  std::uint8_t scan;
  std::uint8_t code;
};

using host::NamedKey;
using host::scan_code;

constexpr const host::NamedKeyRow& key(NamedKey k) { return host::named_key(k); }

constexpr NamedKey function_key(int n) {  // F1 is 0
  return static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + n);
}

// Function keys and Alt-letters: scan code -> function code. F1 .. F10 give 20h .. 29h; F11
// and F12 alone, with Shift, with Ctrl and with Alt give 2Ah .. 31h; Alt-A .. Alt-Z give the
// letter's code.
constexpr std::array<KeyRow, 44> function_keys = [] {
  std::array<KeyRow, 44> rows{};
  std::size_t n = 0;
  auto add = [&](std::uint16_t word, int code) {
    rows[n++] = {scan_code(word), static_cast<std::uint8_t>(code)};
  };
  for (int i = 0; i < 10; ++i) add(key(function_key(i)).plain, 0x20 + i);
  int code = 0x2A;
  for (auto column : {&host::NamedKeyRow::plain, &host::NamedKeyRow::shift,
                      &host::NamedKeyRow::ctrl, &host::NamedKeyRow::alt}) {
    add(key(NamedKey::f11).*column, code++);
    add(key(NamedKey::f12).*column, code++);
  }
  for (int letter = 'A'; letter <= 'Z'; ++letter) {
    add(host::alt_byte_keystroke(static_cast<std::uint8_t>(letter)), letter);
  }
  return rows;
}();

// Editing keys: scan code -> command code.
constexpr std::array<KeyRow, 13> editing_keys{{
    {scan_code(key(NamedKey::left).ctrl), 0x02},
    {scan_code(key(NamedKey::end).ctrl), 0x05},
    {scan_code(key(NamedKey::right).ctrl), 0x06},
    {scan_code(key(NamedKey::home).plain), 0x0B},
    {scan_code(key(NamedKey::home).ctrl), 0x0C},
    {scan_code(key(NamedKey::end).plain), 0x0E},
    {scan_code(key(NamedKey::ins).plain), 0x12},
    {scan_code(key(NamedKey::page_down).ctrl), 0x1A},
    {scan_code(key(NamedKey::right).plain), 0x1C},
    {scan_code(key(NamedKey::left).plain), 0x1D},
    {scan_code(key(NamedKey::up).plain), 0x1E},
    {scan_code(key(NamedKey::down).plain), 0x1F},
    {scan_code(key(NamedKey::del).plain), 0x7F},
}};

// Scan-code keys besides the run of Shift-, Ctrl- and Alt-F1 .. F10: Ctrl-2, Shift-Tab, PgUp,
// PgDn, Ctrl-PrtSc, Alt-1 .. Alt-0, Alt-minus, Alt-equals, Ctrl-PgUp.
constexpr std::uint8_t ctrl_print_screen_scan = 0x72;
constexpr std::array<std::uint8_t, 18> scan_code_keys = [] {
  std::array<std::uint8_t, 18> scans{
      scan_code(host::ascii_keys[0x00]), scan_code(key(NamedKey::back_tab).plain),
      scan_code(key(NamedKey::page_up).plain), scan_code(key(NamedKey::page_down).plain),
      ctrl_print_screen_scan};
  std::size_t n = 5;
  for (const char c : {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '='}) {
    scans[n++] = scan_code(host::alt_byte_keystroke(static_cast<std::uint8_t>(c)));
  }
  scans[n] = scan_code(key(NamedKey::page_up).ctrl);
  return scans;
}();
constexpr std::uint8_t shifted_function_first = scan_code(key(NamedKey::f1).shift),
                       shifted_function_last = scan_code(key(NamedKey::f10).alt);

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
