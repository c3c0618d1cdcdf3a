/*
 * Fills a table of 256 glyphs at construction, through set_glyph, so that showing a code later is
 * a plain lookup.
 */
#include "host/charset.h"

#include <cstring>

#include "assertion/assertion.h"
#include "host/cp437.h"

namespace host {

Charset::Charset(CharsetKind kind) : kind_(kind) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    if (kind == CharsetKind::utf8) {
      const std::string_view utf8 = cp437_utf8(c);
      set_glyph(c, utf8.data(), utf8.size());
    } else {
      const char stand_in = cp437_ascii(c);
      set_glyph(c, &stand_in, 1);
    }
  }
}

const Charset& Charset::utf8() {
  static const Charset charset(CharsetKind::utf8);
  return charset;
}

// Leaves code_point unwritten.
Charset::Decoded Charset::decode(const std::uint8_t*, std::size_t, char32_t&) const {
  return Decoded::invalid;
}

void Charset::set_glyph(std::uint8_t code, const char* bytes, std::size_t count) {
  MTX_ASSERT(count >= 1 && count <= max_character_bytes);
  // No terminator is stored: length alone marks where the glyph ends.
  std::memcpy(glyphs_[code].bytes.data(), bytes, count);
  glyphs_[code].length = static_cast<std::uint8_t>(count);
}

}  // namespace host
