#include "host/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace host {

namespace {

// One row per code: the glyph's code point.
// clang-format off
constexpr std::array<char32_t, 256> glyphs = {
    // 00h-1Fh: the adapter's glyphs for the control codes
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 20h-7Fh: ASCII, and the house at 7Fh
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 80h-AFh: accented letters, currency, punctuation
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // B0h-DFh: shades, box drawing, blocks
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // E0h-FFh: Greek letters and mathematics
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// The ASCII stand-ins for the codes outside 20h..7Eh, sixteen codes a row.
constexpr std::string_view ascii_low =
    " oo****.#o#*****"   // 00h-0Fh
    "><|!PS-|^v><L-^v";  // 10h-1Fh
constexpr std::string_view ascii_high =
    "CueaaaaceeeiiiAA"   // 80h
    "EaAooouuyOUcLYPf"   // 90h
    "aiounNao?--%%!<>"   // A0h
    ".:#|++++++|+++++"   // B0h
    "++++-++++++++=++"   // C0h
    "+++++++++++#####"   // D0h
    "aBGpSsutFOOd8fen"   // E0h
    "=+><()/~o..vn2# ";  // F0h
static_assert(ascii_low.size() == 32 && ascii_high.size() == 128);

struct Utf8Glyph {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;
};

constexpr Utf8Glyph encode(char32_t c) {
  Utf8Glyph g;
  auto put = [&g](unsigned v) { g.bytes[g.length++] = static_cast<char>(v); };
  if (c < 0x80) {
    put(static_cast<unsigned>(c));
  } else if (c < 0x800) {
    put(0xC0u | static_cast<unsigned>(c >> 6));
    put(0x80u | static_cast<unsigned>(c & 0x3F));
  } else {
    put(0xE0u | static_cast<unsigned>(c >> 12));
    put(0x80u | static_cast<unsigned>((c >> 6) & 0x3F));
    put(0x80u | static_cast<unsigned>(c & 0x3F));
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> utf8_glyphs = [] {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = encode(glyphs[i]);
  return table;
}();

// Look-alike code points accepted from the keyboard besides the glyphs themselves.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 6> look_alikes = {{
    {0x03B2, 0xE1},  // Greek small beta for the sharp s
    {0x03BC, 0xE6},  // Greek small mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for capital omega
    {0x2211, 0xE4},  // n-ary summation for capital sigma
    {0x2208, 0xEE},  // element of for small epsilon
    {0x2205, 0xED},  // empty set for small phi
}};

// Code point -> code, sorted by code point for a binary search. Code 0 is left out: its
// blank is the space's.
constexpr auto reverse = [] {
  std::array<std::pair<char32_t, std::uint8_t>, 255 + look_alikes.size()> table{};
  std::size_t n = 0;
  for (std::size_t i = 1; i < glyphs.size(); ++i)
    table[n++] = {glyphs[i], static_cast<std::uint8_t>(i)};
  for (const auto& alike : look_alikes) table[n++] = alike;
  std::sort(table.begin(), table.end());
  return table;
}();
static_assert(std::adjacent_find(reverse.begin(), reverse.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }) ==
                  reverse.end(),
              "every glyph belongs to one code");

}  // namespace

char32_t cp437_code_point(std::uint8_t code) { return glyphs[code]; }

std::string_view cp437_utf8(std::uint8_t code) {
  const Utf8Glyph& g = utf8_glyphs[code];
  return {g.bytes.data(), g.length};
}

char cp437_ascii(std::uint8_t code) {
  if (code >= 0x20 && code < 0x7F) return static_cast<char>(code);
  if (code < 0x20) return ascii_low[code];
  if (code == 0x7F) return '^';
  return ascii_high[code - 0x80u];
}

bool cp437_from_unicode(char32_t code_point, std::uint8_t& code) {
  if (code_point < 0x20 || code_point == 0x7F) return false;
  const auto* it = std::lower_bound(
      reverse.begin(), reverse.end(), code_point,
      [](const std::pair<char32_t, std::uint8_t>& entry, char32_t cp) { return entry.first < cp; });
  if (it == reverse.end() || it->first != code_point) return false;
  code = it->second;
  return true;
}

}  // namespace host
