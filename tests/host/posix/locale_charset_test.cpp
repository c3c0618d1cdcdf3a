#include "host/posix/locale_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/decoded_keys.h"
#include "host/posix/converters.h"

namespace {

using Kind = host::CharsetKind;

// What every set must give: each code some glyph of one to four bytes, no control byte, no
// ESC; in a single-byte set one byte, never 80h..9Fh (C1 controls on an 8-bit terminal).
void expect_safe_glyphs(const host::Charset& charset) {
  for (int code = 0; code < 256; ++code) {
    const std::string_view glyph = charset.glyph(static_cast<std::uint8_t>(code));
    ASSERT_GE(glyph.size(), 1u) << code;
    ASSERT_LE(glyph.size(), host::Charset::max_character_bytes) << code;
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
bool is_own_glyph(const host::Charset& charset, std::uint8_t code) {
  const std::string_view glyph = charset.glyph(code);
  if (charset.kind() == Kind::single_byte) {
    const auto byte = static_cast<unsigned char>(glyph[0]);
    return byte >= 0x80 && charset.byte_code_point(byte) == host::cp437_code_point(code);
  }
  char32_t code_point = 0;
  return charset.decode(reinterpret_cast<const std::uint8_t*>(glyph.data()), glyph.size(),
                        code_point) == host::Charset::Decoded::complete &&
         code_point == host::cp437_code_point(code);
}

using test::Words;
using Case = test::KeyCase;

TEST(LocaleCharsetTest, KindsFromTheSetsName) {
  for (const char* codeset :
       {"ISO-8859-1", "KOI8-R", "CP1252", "GB18030", "SHIFT_JIS", "BIG5", "EUC-JP"})
    if (!test::converts(codeset)) GTEST_SKIP() << "no converter for " << codeset << " here";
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
    EXPECT_EQ(host::Charset::utf8().glyph(c), host::cp437_utf8(c)) << code;
    EXPECT_EQ(ascii.glyph(c), std::string(1, host::cp437_ascii(c))) << code;
  }
}

// A single-byte set shows what it has at A0h..FFh, the stand-ins elsewhere: Latin-1 its
// letters, KOI8-R its double box lines (its single ones lie in 80h..9Fh), CP1252 neither its
// f with hook nor its other characters at 80h..9Fh.
TEST(LocaleCharsetTest, SingleByteSetsShowWhatTheyHave) {
  for (const char* codeset : {"ISO-8859-1", "KOI8-R", "CP1252"})
    if (!test::converts(codeset)) GTEST_SKIP() << "no converter for " << codeset << " here";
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
  for (const char* codeset : {"GB18030"})
    if (!test::converts(codeset)) GTEST_SKIP() << "no converter for " << codeset << " here";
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
  for (const char* codeset : {"GB18030", "EUC-JP"})
    if (!test::converts(codeset)) GTEST_SKIP() << "no converter for " << codeset << " here";
  using Decoded = host::Charset::Decoded;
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

TEST(LocaleCharsetTest, TypedSingleByteCharacterSetCharactersBecomePcCharacters) {
  for (const char* codeset : {"ISO-8859-1"})
    if (!test::converts(codeset)) GTEST_SKIP() << "no converter for " << codeset << " here";
  const host::LocaleCharset latin1("ISO-8859-1");
  ASSERT_EQ(latin1.kind(), host::CharsetKind::single_byte);
  const Case cases[] = {
      {"e acute", "\xe9", {0x0082}},
      {"u umlaut, one half, sharp s", "\xfc\xbd\xdf", {0x0081, 0x00AB, 0x00E1}},
      {"a UTF-8 e acute is two Latin-1 characters the PC lacks", "\xc3\xa9", {}},
      {"currency sign (not in the PC set), a C1 control: no character", "\xa4\x81", {}},
      {"ASCII and sequences as ever", "a\x1b[D\r", {0x1E61, 0x4B00, 0x1C0D}},
      {"Alt prefix before a Latin-1 character: a lone Esc, then the character",
       "\x1b\xe9",
       {0x011B, 0x0082}},
  };
  for (const Case& c : cases) EXPECT_EQ(test::decoded_keys(c.bytes, &latin1), c.words) << c.what;
  host::KeyDecoder d(&latin1);
  d.feed(0x1B);
  d.reset();
  EXPECT_EQ(d.feed(0xE9).count, 1) << "the character set outlives a reset";
}

// A character of a multi-byte set is read whole: one PC character when the PC set has it,
// else nothing, and no byte of it is ever taken for ASCII (GB18030 puts digits inside its
// four-byte characters, Shift_JIS letters and backquotes inside its two-byte ones).
TEST(LocaleCharsetTest, TypedMultiByteCharacterSetCharactersAreReadWhole) {
  for (const char* codeset : {"GB18030", "SHIFT_JIS"})
    if (!test::converts(codeset)) GTEST_SKIP() << "no converter for " << codeset << " here";
  const host::LocaleCharset gb18030("GB18030");
  const host::LocaleCharset shift_jis("SHIFT_JIS");
  ASSERT_EQ(gb18030.kind(), host::CharsetKind::multi_byte);
  ASSERT_EQ(shift_jis.kind(), host::CharsetKind::multi_byte);
  const struct {
    const host::LocaleCharset& charset;
    Case c;
  } cases[] = {
      {gb18030, {"1, n tilde in four bytes", "1\x81\x30\x8a\x39", {0x0231, 0x00A4}}},
      {gb18030,
       {"an ideograph the PC lacks, then 2",
        "\xd6\xd0"
        "2",
        {0x0332}}},
      {gb18030, {"alpha, two bytes", "\xa6\xc1", {0x00E0}}},
      {gb18030,
       {"a broken character: its digits are no keys",
        "\x81\x30\x31"
        "A",
        {0x1E41}}},
      {gb18030, {"broken off by a sequence", "\x81\x30\x1b[D", {0x4B00}}},
      {gb18030, {"broken off by Enter", "\x81\r", {0x1C0D}}},
      {gb18030, {"broken off at timeout", "\x81\x30\x8a", {}}},
      {gb18030,
       {"a byte that begins nothing",
        "\xff"
        "a",
        {0x1E61}}},
      {shift_jis,
       {"1, full-width A, 2",
        "1\x82\x60"
        "2",
        {0x0231, 0x0332}}},
      {shift_jis, {"alpha and plus-minus", "\x83\xbf\x81\x7d", {0x00E0, 0x00F1}}},
      {shift_jis,
       {"a half-width katakana in one byte",
        "\xb1"
        "a",
        {0x1E61}}},
      {shift_jis, {"a lead byte broken off by a blank: the blank alone", "\x82 ", {0x3920}}},
  };
  for (const auto& row : cases)
    EXPECT_EQ(test::decoded_keys(row.c.bytes, &row.charset), row.c.words) << row.c.what;
}

}  // namespace
