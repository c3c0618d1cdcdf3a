// The IBM PC character set (code page 437) as the terminal shows it.
//
// Every character code 0..255 has a glyph, the control codes included: code 1 is ☺, code 127
// is ⌂, code 255 a no-break space, code 0 a blank. The screen never sends a cell's byte to the
// terminal as it is: each code goes through one of these tables, so typed data can never
// become a control sequence.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

// The Unicode code point of the glyph of a code (code 0 shows as U+0020).
char32_t cp437_code_point(std::uint8_t code);

// The glyph of a code as UTF-8: one to three bytes, never a byte below 20h or 7Fh.
// Example: cp437_utf8(0x01) == "\xE2\x98\xBA" (☺).
std::string_view cp437_utf8(std::uint8_t code);

// The codes whose glyph is blank: 00h, 20h and the no-break space FFh.
constexpr bool cp437_blank(std::uint8_t code) {
  return code == 0x00 || code == 0x20 || code == 0xFF;
}

// The stand-in for terminals whose locale is not UTF-8: printable ASCII (20h..7Eh) shows as
// itself, every other code as one printable ASCII character that looks like it (box lines
// as + - |, accented letters as their base letter, arrows as ^ v < >).
char cp437_ascii(std::uint8_t code);

// The code whose glyph is the code point, for typed UTF-8 characters: true and code set when
// the character set has it (a few look-alikes are accepted too, such as Greek small beta for
// the sharp s at E1h); false for code points it lacks and for U+0000..U+001F and U+007F,
// which are keys rather than characters. U+0020 gives 20h, never 0.
bool cp437_from_unicode(char32_t code_point, std::uint8_t& code);

}  // namespace host
