#include "host/locale_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "host/cp437.h"

namespace {

using Kind = host::CharsetKind;

// What every set must give: each code some glyph of one to four bytes, no control byte, no
// ESC; in a single-byte set one byte, never 80h..9Fh (C1 controls on an 8-bit terminal).
void expect_safe_glyphs(const host::LocaleCharset& charset) {
  for (int code = 0; code < 256; ++code) {
    const std::string_view glyph = charset.glyph(static_cast<std::uint8_t>(code));
    ASSERT_GE(glyph.size(), 1u) << code;
    ASSERT_LE(glyph.size(), host::LocaleCharset::max_character_bytes) << code;
    for (const char c : glyph) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << code << ": byte " << int(byte);
      if (charset.kind() == Kind::single_byte) {
        EXPECT_EQ(glyph.size(), 1u) << code;
        EXPECT_FALSE(byte >= 0x80 && byte <= 0x9F) << code << ": byte " << int(byte);
      }
    }
  }
}

// A glyph is either the set's own character for the code's glyph or the ASCII stand-in.
bool is_own_glyph(const host::LocaleCharset& charset, std::uint8_t code) {
  const std::string_view glyph = charset.glyph(code);
  if (charset.kind() == Kind::single_byte) {
    const auto byte = static_cast<unsigned char>(glyph[0]);
    return byte >= 0x80 && charset.byte_code_point(byte) == host::cp437_code_point(code);
  }
  char32_t code_point = 0;
  return charset.decode(reinterpret_cast<const std::uint8_t*>(glyph.data()), glyph.size(),
                        code_point) == host::LocaleCharset::Decoded::complete &&
         code_point == host::cp437_code_point(code);
}

TEST(LocaleCharsetTest, KindsFromTheSetsName) {
  const struct {
    const char* codeset;
    Kind kind;
  } cases[] = {
      {"UTF-8", Kind::utf8},           {"utf8", Kind::utf8},
      {"ANSI_X3.4-1968", Kind::ascii}, {"", Kind::ascii},
      {"NO-SUCH-SET", Kind::ascii},    {"ISO-8859-1", Kind::single_byte},
      {"KOI8-R", Kind::single_byte},   {"CP1252", Kind::single_byte},
      {"GB18030", Kind::multi_byte},   {"SHIFT_JIS", Kind::multi_byte},
      {"BIG5", Kind::multi_byte},      {"EUC-JP", Kind::multi_byte},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codeset);
    const host::LocaleCharset charset(c.codeset, "C.UTF-8");
    EXPECT_EQ(charset.kind(), c.kind);
    expect_safe_glyphs(charset);
  }
}

TEST(LocaleCharsetTest, Utf8AndAsciiShowTheGlyphsAndTheStandIns) {
  const host::LocaleCharset ascii("ANSI_X3.4-1968");
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(host::LocaleCharset::utf8().glyph(c), host::cp437_utf8(c)) << code;
    EXPECT_EQ(ascii.glyph(c), std::string(1, host::cp437_ascii(c))) << code;
  }
}

// A single-byte set shows what it has at A0h..FFh, the stand-ins elsewhere: Latin-1 its
// letters, KOI8-R its double box lines (its single ones lie in 80h..9Fh), CP1252 neither its
// f with hook nor its other characters at 80h..9Fh.
TEST(LocaleCharsetTest, SingleByteSetsShowWhatTheyHave) {
  const struct {
    const char* codeset;
    std::uint8_t code;
    const char* glyph;
  } cases[] = {
      {"ISO-8859-1", 0x82, "\xE9"},  // e acute
      {"ISO-8859-1", 0x9B, "\xA2"},  // cent sign
      {"ISO-8859-1", 0xE1, "\xDF"},  // sharp s
      {"ISO-8859-1", 0xFF, "\xA0"},  // no-break space
      {"ISO-8859-1", 0xC4, "-"},     // a box line: the stand-in
      {"ISO-8859-1", 0x01, "o"},     // the smiling face: the stand-in
      {"KOI8-R", 0xCD, "\xA0"},      // double horizontal line
      {"KOI8-R", 0xC4, "-"},         // single line, at 80h in KOI8-R
      {"CP1252", 0x9F, "f"},         // f with hook, at 83h in CP1252
      {"CP1252", 0x8A, "\xE8"},      // e grave
  };
  for (const auto& c : cases) {
    const host::LocaleCharset charset(c.codeset);
    EXPECT_EQ(charset.glyph(c.code), c.glyph) << c.codeset << " " << int(c.code);
  }
  for (const char* codeset : {"ISO-8859-1", "KOI8-R", "CP1252"}) {
    const host::LocaleCharset charset(codeset);
    for (int code = 0x80; code < 256; ++code) {
      const auto c = static_cast<std::uint8_t>(code);
      EXPECT_TRUE(is_own_glyph(charset, c) ||
                  charset.glyph(c) == std::string(1, host::cp437_ascii(c)))
          << codeset << " " << code;
    }
  }
}

// A multi-byte set shows a glyph only where the locale gives it one column: without a
// locale to ask, only the stand-ins; with one that shows everything one column wide, every
// glyph GB18030 has (all of them), each read back as the code's own character.
TEST(LocaleCharsetTest, MultiByteSetsShowGlyphsOneColumnWide) {
  const host::LocaleCharset unknown_widths("GB18030");
  const host::LocaleCharset narrow("GB18030", "C.UTF-8");
  for (int code = 1; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(unknown_widths.glyph(c), std::string(1, host::cp437_ascii(c))) << code;
    EXPECT_TRUE(is_own_glyph(narrow, c)) << code;
  }
  EXPECT_EQ(narrow.glyph(0xA4), "\x81\x30\x8A\x39") << "n tilde";
  EXPECT_EQ(narrow.glyph(0x00), " ");
}

TEST(LocaleCharsetTest, MultiByteCharactersDecodeWhole) {
  using Decoded = host::LocaleCharset::Decoded;
  const host::LocaleCharset gb18030("GB18030");
  const host::LocaleCharset euc_jp("EUC-JP");
  const struct {
    const host::LocaleCharset& charset;
    std::string bytes;
    Decoded decoded;
    char32_t code_point;
  } cases[] = {
      {gb18030, "\x81", Decoded::incomplete, 0},
      {gb18030, "\x81\x30", Decoded::incomplete, 0},
      {gb18030, "\x81\x30\x8A\x39", Decoded::complete, 0xF1},
      {gb18030, "\xA6\xC1", Decoded::complete, 0x3B1},
      {gb18030, "\x81\x30\x31\x41", Decoded::invalid, 0},
      {gb18030, "\xFF", Decoded::invalid, 0},
      {euc_jp, "\x8F\xA2", Decoded::incomplete, 0},
      {euc_jp, "\xA6\xC1", Decoded::complete, 0x3B1},
      {euc_jp, "\xA6\x41", Decoded::invalid, 0},
  };
  for (const auto& c : cases) {
    char32_t code_point = 0;
    EXPECT_EQ(c.charset.decode(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                               c.bytes.size(), code_point),
              c.decoded)
        << c.bytes;
    EXPECT_EQ(code_point, c.code_point) << c.bytes;
  }
}

}  // namespace
