// The PC keyboard's keystroke words (scan code high, character low) as the BIOS's extended
// keyboard services give them: the one statement of them that every host's keyboard (the
// terminal's key decoder, the page's keys) and the console's key tables are made from.
//
// Example: named_key(NamedKey::f1).shift is 5400h (Shift-F1); ascii_keys['a'] is 1E61h (the
// A key, character 61h); alt_keystroke(0x02) is 7800h (Alt-1, the key of scan code 02h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

// The keys that have a word of their own for each modifier, each with the PC keystroke word
// for the key alone and with Shift, Ctrl and Alt (the BIOS gives Alt precedence over Ctrl
// over Shift): the ones terminals send as sequences, and those a page or a console reports
// by name (Tab, Enter, the keypad's Enter, Esc, Backspace).
// clang-format off
enum class NamedKey : std::uint8_t {
  up, down, right, left, home, end, ins, del, page_up, page_down,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, back_tab,
  tab, enter, keypad_enter, escape, backspace,
};
// clang-format on

struct NamedKeyRow {
  NamedKey key;
  std::uint16_t plain, shift, ctrl, alt;
};

// One row per key, in the order of NamedKey. The cursor block words are the keypad ones
// (character 00h), which the standard and the extended services both give; the grey keys of
// the 101/102-key keyboard give the same words with the character E0h, but with Alt.
inline constexpr std::array<NamedKeyRow, 28> named_keys{{
    {NamedKey::up, 0x4800, 0x4800, 0x8D00, 0x9800},
    {NamedKey::down, 0x5000, 0x5000, 0x9100, 0xA000},
    {NamedKey::right, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {NamedKey::left, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {NamedKey::home, 0x4700, 0x4700, 0x7700, 0x9700},
    {NamedKey::end, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {NamedKey::ins, 0x5200, 0x5200, 0x9200, 0xA200},
    {NamedKey::del, 0x5300, 0x5300, 0x9300, 0xA300},
    {NamedKey::page_up, 0x4900, 0x4900, 0x8400, 0x9900},
    {NamedKey::page_down, 0x5100, 0x5100, 0x7600, 0xA100},
    {NamedKey::f1, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {NamedKey::f2, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {NamedKey::f3, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {NamedKey::f4, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {NamedKey::f5, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {NamedKey::f6, 0x4000, 0x5900, 0x6300, 0x6D00},
    {NamedKey::f7, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {NamedKey::f8, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {NamedKey::f9, 0x4300, 0x5C00, 0x6600, 0x7000},
    {NamedKey::f10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {NamedKey::f11, 0x8500, 0x8700, 0x8900, 0x8B00},
    {NamedKey::f12, 0x8600, 0x8800, 0x8A00, 0x8C00},
    {NamedKey::back_tab, 0x0F00, 0x0F00, 0x0F00, 0x0F00},
    {NamedKey::tab, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {NamedKey::enter, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {NamedKey::keypad_enter, 0xE00D, 0xE00D, 0xE00A, 0xA600},
    {NamedKey::escape, 0x011B, 0x011B, 0x011B, 0x0100},
    {NamedKey::backspace, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
}};

// The word for each single byte below 80h that stands for a key by itself (Esc aside):
// the US keyboard's scan code with the character, Ctrl-letters with the letter's scan code.
// 00h (Ctrl-2, Ctrl-Space) gives 0300h; CR is Enter, LF is Ctrl-J; 08h and 7Fh are Backspace.
inline constexpr std::array<std::uint16_t, 128> ascii_keys{
    0x0300, 0x1E01, 0x3002, 0x2E03, 0x2004, 0x1205, 0x2106, 0x2207,  // 00h
    0x0E08, 0x0F09, 0x240A, 0x250B, 0x260C, 0x1C0D, 0x310E, 0x180F,  // 08h
    0x1910, 0x1011, 0x1312, 0x1F13, 0x1414, 0x1615, 0x2F16, 0x1117,  // 10h
    0x2D18, 0x1519, 0x2C1A, 0x011B, 0x2B1C, 0x1B1D, 0x071E, 0x0C1F,  // 18h
    0x3920, 0x0221, 0x2822, 0x0423, 0x0524, 0x0625, 0x0826, 0x2827,  // 20h
    0x0A28, 0x0B29, 0x092A, 0x0D2B, 0x332C, 0x0C2D, 0x342E, 0x352F,  // 28h
    0x0B30, 0x0231, 0x0332, 0x0433, 0x0534, 0x0635, 0x0736, 0x0837,  // 30h
    0x0938, 0x0A39, 0x273A, 0x273B, 0x333C, 0x0D3D, 0x343E, 0x353F,  // 38h
    0x0340, 0x1E41, 0x3042, 0x2E43, 0x2044, 0x1245, 0x2146, 0x2247,  // 40h
    0x2348, 0x1749, 0x244A, 0x254B, 0x264C, 0x324D, 0x314E, 0x184F,  // 48h
    0x1950, 0x1051, 0x1352, 0x1F53, 0x1454, 0x1655, 0x2F56, 0x1157,  // 50h
    0x2D58, 0x1559, 0x2C5A, 0x1A5B, 0x2B5C, 0x1B5D, 0x075E, 0x0C5F,  // 58h
    0x2960, 0x1E61, 0x3062, 0x2E63, 0x2064, 0x1265, 0x2166, 0x2267,  // 60h
    0x2368, 0x1769, 0x246A, 0x256B, 0x266C, 0x326D, 0x316E, 0x186F,  // 68h
    0x1970, 0x1071, 0x1372, 0x1F73, 0x1474, 0x1675, 0x2F76, 0x1177,  // 70h
    0x2D78, 0x1579, 0x2C7A, 0x1A7B, 0x2B7C, 0x1B7D, 0x297E, 0x0E08,  // 78h
};

// The row of a named key.
constexpr const NamedKeyRow& named_key(NamedKey key) {
  return named_keys[static_cast<std::size_t>(key)];
}

namespace detail {
constexpr bool rows_in_key_order() {
  for (std::size_t i = 0; i < named_keys.size(); ++i) {
    if (static_cast<std::size_t>(named_keys[i].key) != i) return false;
  }
  return true;
}
static_assert(rows_in_key_order(), "named_keys is indexed by NamedKey");
}  // namespace detail

// The word of a key held down with Alt, by the key's scan code: the digit row (1 .. 0, minus
// and equals, scan codes 02h .. 0Dh) moves to 78h .. 83h, every other key keeps its scan
// code; the character is 00h.
constexpr std::uint16_t alt_keystroke(std::uint8_t scan) {
  constexpr std::uint8_t digit_row_first = 0x02, digit_row_last = 0x0D, digit_row_alt = 0x78;
  if (scan >= digit_row_first && scan <= digit_row_last) {
    scan = static_cast<std::uint8_t>(scan - digit_row_first + digit_row_alt);
  }
  return static_cast<std::uint16_t>(scan << 8);
}

// The scan code of a keystroke word.
constexpr std::uint8_t scan_code(std::uint16_t word) {
  return static_cast<std::uint8_t>(word >> 8);
}

// The word of Alt with the key that types byte, for the keys that have an Alt keystroke of
// their own: a letter (either case: Alt-Shift-A is Alt-A), a digit, minus, equals, Backspace
// (08h or 7Fh); 0 for every other byte. Example: alt_byte_keystroke('a') is 1E00h.
constexpr std::uint16_t alt_byte_keystroke(std::uint8_t byte) {
  const auto lower = static_cast<std::uint8_t>(byte | 0x20);
  const bool letter = lower >= 'a' && lower <= 'z';
  const bool digit_row = (byte >= '0' && byte <= '9') || byte == '-' || byte == '=';
  const bool backspace = byte == 0x7F || byte == 0x08;
  if (!letter && !digit_row && !backspace) return 0;
  return alt_keystroke(scan_code(ascii_keys[byte]));
}

}  // namespace host
