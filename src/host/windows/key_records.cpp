/*
 * Turns one console key event into a keystroke word by trying a fixed series of rules, the first
 * that matches deciding. Keys known by their virtual key are looked up in a table that leads to
 * the shared named-key words; the rest go by their Alt byte or by the character they produced. No
 * state is kept between calls, so the result depends on the record alone.
 */
#include "host/windows/key_records.h"

#include <windows.h>

#include <array>

#include "host/cp437.h"
#include "host/keystrokes.h"

namespace host::windows {

namespace {

struct VirtualKeyRow {
  std::uint16_t virtual_key;
  NamedKey key;
  bool cursor_block;  // one of the grey block's keys when the enhanced flag is set
};

// clang-format off
constexpr std::array<VirtualKeyRow, 22> virtual_keys{{
    {VK_UP, NamedKey::up, true},         {VK_DOWN, NamedKey::down, true},
    {VK_RIGHT, NamedKey::right, true},   {VK_LEFT, NamedKey::left, true},
    {VK_HOME, NamedKey::home, true},     {VK_END, NamedKey::end, true},
    {VK_INSERT, NamedKey::ins, true},    {VK_DELETE, NamedKey::del, true},
    {VK_PRIOR, NamedKey::page_up, true}, {VK_NEXT, NamedKey::page_down, true},
    {VK_F1, NamedKey::f1, false},        {VK_F2, NamedKey::f2, false},
    {VK_F3, NamedKey::f3, false},        {VK_F4, NamedKey::f4, false},
    {VK_F5, NamedKey::f5, false},        {VK_F6, NamedKey::f6, false},
    {VK_F7, NamedKey::f7, false},        {VK_F8, NamedKey::f8, false},
    {VK_F9, NamedKey::f9, false},        {VK_F10, NamedKey::f10, false},
    {VK_F11, NamedKey::f11, false},      {VK_F12, NamedKey::f12, false},
}};
// clang-format on

constexpr std::uint16_t grey = 0xE0;  // the extended services' mark of a grey key

// Null means the key is not in the table and the caller goes on to its later rules; otherwise the
// pointer is into the constant table and stays valid.
const VirtualKeyRow* find_virtual_key(std::uint16_t virtual_key) {
  for (const VirtualKeyRow& row : virtual_keys) {
    if (row.virtual_key == virtual_key) return &row;
  }
  return nullptr;
}

// The byte whose Alt keystroke the key gives (the Esc-prefixed byte a terminal sends for it);
// 0 for keys without one.
std::uint8_t alt_key_byte(std::uint16_t virtual_key) {
  // Windows gives letter and digit keys their ASCII codes as virtual keys, so a letter comes back
  // in upper case whatever Shift or Caps Lock say.
  if ((virtual_key >= 'A' && virtual_key <= 'Z') || (virtual_key >= '0' && virtual_key <= '9'))
    return static_cast<std::uint8_t>(virtual_key);
  switch (virtual_key) {
    case VK_OEM_MINUS: return '-';
    case VK_OEM_PLUS: return '=';
    case VK_BACK: return 0x08;
    default: return 0;
  }
}

std::optional<std::uint16_t> character_word(char32_t character, bool grey_key) {
  if (character < 0x80) {
    const std::uint16_t word = ascii_keys[character];
    // The grey Enter, for example, gives E00Dh: E0h shifted into the high byte, 0Dh in the low
    // one.
    if (grey_key && (character == '\r' || character == '/'))
      return static_cast<std::uint16_t>(grey << 8 | character);
    return word;
  }
  std::uint8_t code = 0;
  if (cp437_from_unicode(character, code)) return code;
  return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> keystroke_word(const KeyRecord& key) {
  const bool shift = (key.control_state & SHIFT_PRESSED) != 0;
  const bool ctrl = (key.control_state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool alt = (key.control_state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool enhanced = (key.control_state & ENHANCED_KEY) != 0;

  // A word of zero is still a keystroke here, distinct from the empty optional that means none.
  if (key.virtual_key == VK_CANCEL) return 0x0000;
  // This must come before the Alt rule, which would take AltGr-Q as Alt-Q and lose its '@'.
  if (ctrl && alt && key.character >= 0x20) return character_word(key.character, false);
  // Tab has no row in the table, so without this test Shift-Tab would fall through to its
  // character.
  if (key.virtual_key == VK_TAB && shift && !ctrl && !alt)
    return named_key(NamedKey::back_tab).plain;
  if (const VirtualKeyRow* row = find_virtual_key(key.virtual_key)) {
    const NamedKeyRow& words = named_key(row->key);
    std::uint16_t word = alt ? words.alt : ctrl ? words.ctrl : shift ? words.shift : words.plain;
    if (row->cursor_block && enhanced && !alt && (word & 0xFF) == 0) word |= grey;
    return word;
  }
  if (alt) {
    if (const std::uint8_t byte = alt_key_byte(key.virtual_key)) {
      if (const std::uint16_t word = alt_byte_keystroke(byte)) return word;
    }
  }
  // Tested only now because cursor and function keys, handled above, carry no character either.
  if (key.character == 0) return std::nullopt;
  return character_word(key.character, enhanced);
}

}  // namespace host::windows
