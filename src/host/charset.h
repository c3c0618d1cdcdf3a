// The character set of the user's terminal: the bytes that show each PC character code there,
// and how the bytes of typed characters are read. UTF-8 and plain ASCII are made here; the
// sets of a locale are made by the host that knows them (see posix/locale_charset.h).
//
// Four kinds of set, each showing every code 0..255 as some glyph:
//   UTF-8        the code's own glyph as UTF-8 (cp437_utf8)
//   ASCII        (the C locale, or a set not known) the ASCII stand-ins (cp437_ascii); typed
//                bytes above 7Fh are best read as UTF-8
//   single-byte  (Latin-1, KOI8-R, CP1252, ...) the glyph as the set's byte where the set has
//                it in A0h..FFh, the stand-in for the rest: a byte 80h..9Fh is never sent, as
//                an 8-bit terminal takes it for a C1 control (CSI is 9Bh)
//   multi-byte   (GB18030, Shift_JIS, Big5, EUC-JP, ...) the glyph as the set's bytes where
//                the set has it and the locale shows it one column wide, the stand-in for the
//                rest (a glyph two columns wide would push the screen's columns apart)
// No glyph of any set holds a byte below 20h, the byte 7Fh or ESC: typed data and the
// screen's contents can never become a control sequence.
//
// Typed characters of a multi-byte set are decoded whole: read up to their last byte and
// given as one code point, or found invalid and dropped (see decode).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace host {

enum class CharsetKind : std::uint8_t { utf8, ascii, single_byte, multi_byte };

class Charset {
 public:
  // The UTF-8 set, or with CharsetKind::ascii the ASCII stand-ins (the other kinds are a
  // host's to make).
  explicit Charset(CharsetKind kind = CharsetKind::utf8);
  virtual ~Charset() = default;
  Charset(const Charset&) = delete;
  Charset& operator=(const Charset&) = delete;

  // The UTF-8 set, whatever the locale.
  static const Charset& utf8();

  CharsetKind kind() const { return kind_; }

  // The bytes that show a code: one to four, never below 20h, 7Fh or (single-byte) 80h..9Fh.
  // Example: in Latin-1 glyph(0x82) == "\xE9" (é) and glyph(0xC4) == "-" (a box line).
  std::string_view glyph(std::uint8_t code) const {
    const Glyph& g = glyphs_[code];
    return {g.bytes.data(), g.length};
  }

  // Single-byte sets: the code point of a byte 80h..FFh; 0 when it stands for no character.
  char32_t byte_code_point(std::uint8_t byte) const { return byte_code_points_[byte - 0x80u]; }

  // Multi-byte sets: what the bytes of one typed character so far make.
  enum class Decoded : std::uint8_t {
    complete,    // one whole character: code_point set
    incomplete,  // the start of a character: more bytes are to come
    invalid,     // no character begins so, or the last byte broke it off
  };
  // Longest character of any supported set (GB18030: four bytes).
  static constexpr std::size_t max_character_bytes = 4;
  // count is 1..max_character_bytes. Example in GB18030: {81 30} is incomplete, {81 30 8A 39}
  // complete as U+00F1 (ñ), {81 30 31 41} invalid. Every other kind of set: invalid.
  virtual Decoded decode(const std::uint8_t* bytes, std::size_t count, char32_t& code_point) const;

 protected:
  void set_kind(CharsetKind kind) { kind_ = kind; }
  // bytes: 1..max_character_bytes of them.
  void set_glyph(std::uint8_t code, const char* bytes, std::size_t count);
  void set_byte_code_point(std::uint8_t byte, char32_t code_point) {
    byte_code_points_[byte - 0x80u] = code_point;
  }

 private:
  struct Glyph {
    std::array<char, max_character_bytes> bytes{};
    std::uint8_t length = 0;
  };

  CharsetKind kind_;
  std::array<Glyph, 256> glyphs_{};
  std::array<char32_t, 128> byte_code_points_{};
};

}  // namespace host
