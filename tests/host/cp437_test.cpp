#include "host/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Decodes one UTF-8 sequence of one to three bytes; -1 when malformed.
long decode_utf8(std::string_view s) {
  // Plain char may be signed, and then a byte such as E2h would compare as negative and pass for
  // ASCII.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80) {
    const long cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    // Refuses overlong forms: C0 AF decodes to 2Fh, which fits in one byte, so it gives -1.
    return cp >= 0x80 ? cp : -1;
  }
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
    const long cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return cp >= 0x800 ? cp : -1;
  }
  return -1;
}

TEST(Cp437Test, EveryCodeHasOneGlyphThatMapsBackToIt) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const auto c = static_cast<std::uint8_t>(code);
    const std::string_view utf8 = host::cp437_utf8(c);
    EXPECT_EQ(decode_utf8(utf8), static_cast<long>(host::cp437_code_point(c)));
    for (char byte : utf8) {
      const auto u = static_cast<unsigned char>(byte);
      EXPECT_TRUE(u >= 0x20 && u != 0x7F) << "control byte " << int(u);
    }
    // A preset that shows a missing store: if the call returned true without writing, codes other
    // than AAh would fail below.
    std::uint8_t back = 0xAA;
    ASSERT_TRUE(host::cp437_from_unicode(host::cp437_code_point(c), back));
    // Codes 0 and 20h share the blank, so the way back can give just one of them. Code 0 also
    // stays out of the set, or 20h would count as a duplicate.
    if (code == 0) {
      EXPECT_EQ(back, 0x20) << "code 0 shows as the blank and types as the space";
    } else {
      EXPECT_EQ(back, c);
      EXPECT_TRUE(seen.insert(host::cp437_code_point(c)).second) << "glyph used twice";
    }
  }
}

TEST(Cp437Test, KnownGlyphs) {
  struct Row {
    std::uint8_t code;
    const char* utf8;
  };
  const Row rows[] = {
      {0x00, " "},      {0x01, "\u263A"}, {0x07, "\u2022"}, {0x0A, "\u25D9"}, {0x0D, "\u266A"},
      {0x1B, "\u2190"}, {0x1F, "\u25BC"}, {0x41, "A"},      {0x7F, "\u2302"}, {0x80, "\u00C7"},
      {0x9E, "\u20A7"}, {0xB0, "\u2591"}, {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"},
      {0xE6, "\u00B5"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const Row& row : rows) EXPECT_EQ(host::cp437_utf8(row.code), row.utf8) << int(row.code);
}

TEST(Cp437Test, AsciiStandInsArePrintableAndKeepAscii) {
  for (int code = 0; code < 256; ++code) {
    const char a = host::cp437_ascii(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << code;
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(a, static_cast<char>(code));
    }
  }
  EXPECT_EQ(host::cp437_ascii(0xC4), '-');  // ─
  EXPECT_EQ(host::cp437_ascii(0xB3), '|');  // │
  EXPECT_EQ(host::cp437_ascii(0xDA), '+');  // ┌
  EXPECT_EQ(host::cp437_ascii(0x81), 'u');  // ü
  EXPECT_EQ(host::cp437_ascii(0x18), '^');  // ↑
}

TEST(Cp437Test, TypedCharactersOutsideTheSetOrControlsAreRefused) {
  struct Row {
    char32_t code_point;
    bool known;
    std::uint8_t code;
  };
  // The way in is wider than the way out: E1h shows as U+00DF, yet a typed U+03B2 is taken as E1h
  // too. The code of a refused row is not used.
  const Row rows[] = {
      {U'a', true, 'a'},       {U' ', true, 0x20},      {U'\u00E9', true, 0x82},
      {U'\u03B2', true, 0xE1}, {U'\u2126', true, 0xEA}, {U'\u263A', true, 0x01},
      {U'\u20AC', false, 0},   {U'\u00C0', false, 0},   {U'\U0001F600', false, 0},
      {0x0000, false, 0},      {0x001B, false, 0},      {0x007F, false, 0},
  };
  for (const Row& row : rows) {
    std::uint8_t code = 0x55;
    EXPECT_EQ(host::cp437_from_unicode(row.code_point, code), row.known)
        << std::hex << static_cast<unsigned long>(row.code_point);
    EXPECT_EQ(code, row.known ? row.code : 0x55) << "unchanged when refused";
  }
}

}  // namespace
