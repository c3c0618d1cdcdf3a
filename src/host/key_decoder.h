// The terminal key decoder: the bytes a terminal sends for its keys become the PC keystroke
// words the BIOS would give for the same keys (scan code high, character low).
//
// Understood: printable ASCII and the C0 control characters; UTF-8 characters that the PC
// character set has (others are dropped), or in the locale's other character set (see
// Charset: single-byte such as Latin-1, multi-byte such as GB18030 or Shift_JIS) its
// characters above 7Fh that the PC character set has, each multi-byte character read whole
// and dropped whole when the PC set lacks it or it is broken off (a control byte breaks it
// off and counts as itself; no byte of it is ever taken for ASCII); CSI (Esc [) and SS3
// (Esc O) sequences of xterm, VT220, rxvt, the Linux console and tmux/screen (the cursor
// keys and the keypad in application mode too), with the xterm modifier parameter (;2
// Shift, ;3 Alt, ;5 Ctrl, combinations by bits) and the rxvt finals ^ (Ctrl) $ (Shift) @
// (Ctrl-Shift); Alt as an Esc prefix before a letter, a digit, -, =, Backspace or a
// sequence. A complete sequence that names no key is consumed whole and dropped.
//
// A lone Esc cannot be told from the start of a sequence until more bytes come or none do:
// while pending() is true the caller waits about 30 ms (escape_timeout_ms) for another byte
// and, when none comes, calls timeout(), which decides whatever is held (a lone Esc gives
// 011Bh; Esc O gives Alt-O; any other incomplete sequence is dropped).
//
// Example: the bytes 1B 5B 31 3B 35 44 (Esc [ 1 ; 5 D) give the word 7300h (Ctrl-Left);
// 1B 61 (Esc a) gives 1E00h (Alt-A); 0D gives 1C0Dh (Enter); C3 A9 (é) gives 0082h.
//
// No I/O, no clock, no allocation (a multi-byte set's characters are decoded through its
// Charset). Feeding one byte at a time or a whole read at once gives the same words.
#pragma once

#include <array>
#include <cstdint>

#include "host/charset.h"

namespace host {

inline constexpr int escape_timeout_ms = 30;

// The words decided by one step of the decoder, in order.
struct KeyWords {
  static constexpr int capacity = 3;  // most one byte can decide: held Esc, Esc, character
  std::array<std::uint16_t, capacity> word{};
  int count = 0;
  void push(std::uint16_t w) { word[count++] = w; }
};

// The keys that terminals send as sequences, each with the PC keystroke word for the key
// alone and with Shift, Ctrl and Alt (the BIOS gives Alt precedence over Ctrl over Shift).
// clang-format off
enum class NamedKey : std::uint8_t {
  up, down, right, left, home, end, ins, del, page_up, page_down,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, back_tab,
};
// clang-format on

struct NamedKeyRow {
  NamedKey key;
  std::uint16_t plain, shift, ctrl, alt;
};

// One row per key. The cursor block words are the keypad ones (character 00h), which the
// standard and the extended services both give.
inline constexpr std::array<NamedKeyRow, 23> named_keys{{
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
}};

enum class Introducer : std::uint8_t { csi, ss3, csi_bracket };  // Esc [, Esc O, Esc [ [

// Which modifier a sequence's final byte implies by itself (rxvt shifted and controlled keys).
enum class Implied : std::uint8_t { none, shift, ctrl };

// A sequence: introducer, final byte and key number (the first parameter of a ~ sequence;
// 0 for the letter finals, which take no number or 1). Finals ~ ^ $ @ share the rows of ~.
struct SequenceRow {
  Introducer intro;
  char final_byte;
  std::uint8_t number;
  NamedKey key;
  Implied implied;
};

inline constexpr std::array<SequenceRow, 62> key_sequences{{
    // xterm, VT220, tmux/screen cursor keys (normal and application mode).
    {Introducer::csi, 'A', 0, NamedKey::up, Implied::none},
    {Introducer::csi, 'B', 0, NamedKey::down, Implied::none},
    {Introducer::csi, 'C', 0, NamedKey::right, Implied::none},
    {Introducer::csi, 'D', 0, NamedKey::left, Implied::none},
    {Introducer::csi, 'H', 0, NamedKey::home, Implied::none},
    {Introducer::csi, 'F', 0, NamedKey::end, Implied::none},
    {Introducer::ss3, 'A', 0, NamedKey::up, Implied::none},
    {Introducer::ss3, 'B', 0, NamedKey::down, Implied::none},
    {Introducer::ss3, 'C', 0, NamedKey::right, Implied::none},
    {Introducer::ss3, 'D', 0, NamedKey::left, Implied::none},
    {Introducer::ss3, 'H', 0, NamedKey::home, Implied::none},
    {Introducer::ss3, 'F', 0, NamedKey::end, Implied::none},
    // F1-F4: SS3 P..S, and CSI P..S when a modifier is sent (CSI 1;5P).
    {Introducer::ss3, 'P', 0, NamedKey::f1, Implied::none},
    {Introducer::ss3, 'Q', 0, NamedKey::f2, Implied::none},
    {Introducer::ss3, 'R', 0, NamedKey::f3, Implied::none},
    {Introducer::ss3, 'S', 0, NamedKey::f4, Implied::none},
    {Introducer::csi, 'P', 0, NamedKey::f1, Implied::none},
    {Introducer::csi, 'Q', 0, NamedKey::f2, Implied::none},
    {Introducer::csi, 'R', 0, NamedKey::f3, Implied::none},
    {Introducer::csi, 'S', 0, NamedKey::f4, Implied::none},
    {Introducer::csi, 'Z', 0, NamedKey::back_tab, Implied::none},
    // rxvt: Shift-arrows CSI a..d, Ctrl-arrows SS3 a..d.
    {Introducer::csi, 'a', 0, NamedKey::up, Implied::shift},
    {Introducer::csi, 'b', 0, NamedKey::down, Implied::shift},
    {Introducer::csi, 'c', 0, NamedKey::right, Implied::shift},
    {Introducer::csi, 'd', 0, NamedKey::left, Implied::shift},
    {Introducer::ss3, 'a', 0, NamedKey::up, Implied::ctrl},
    {Introducer::ss3, 'b', 0, NamedKey::down, Implied::ctrl},
    {Introducer::ss3, 'c', 0, NamedKey::right, Implied::ctrl},
    {Introducer::ss3, 'd', 0, NamedKey::left, Implied::ctrl},
    // Linux console F1-F5.
    {Introducer::csi_bracket, 'A', 0, NamedKey::f1, Implied::none},
    {Introducer::csi_bracket, 'B', 0, NamedKey::f2, Implied::none},
    {Introducer::csi_bracket, 'C', 0, NamedKey::f3, Implied::none},
    {Introducer::csi_bracket, 'D', 0, NamedKey::f4, Implied::none},
    {Introducer::csi_bracket, 'E', 0, NamedKey::f5, Implied::none},
    // The numbered keys: VT220 editing block (1 Find, 4 Select), rxvt 7 Home, 8 End,
    // rxvt F1-F4 as 11..14, and F5-F12.
    {Introducer::csi, '~', 1, NamedKey::home, Implied::none},
    {Introducer::csi, '~', 2, NamedKey::ins, Implied::none},
    {Introducer::csi, '~', 3, NamedKey::del, Implied::none},
    {Introducer::csi, '~', 4, NamedKey::end, Implied::none},
    {Introducer::csi, '~', 5, NamedKey::page_up, Implied::none},
    {Introducer::csi, '~', 6, NamedKey::page_down, Implied::none},
    {Introducer::csi, '~', 7, NamedKey::home, Implied::none},
    {Introducer::csi, '~', 8, NamedKey::end, Implied::none},
    {Introducer::csi, '~', 11, NamedKey::f1, Implied::none},
    {Introducer::csi, '~', 12, NamedKey::f2, Implied::none},
    {Introducer::csi, '~', 13, NamedKey::f3, Implied::none},
    {Introducer::csi, '~', 14, NamedKey::f4, Implied::none},
    {Introducer::csi, '~', 15, NamedKey::f5, Implied::none},
    {Introducer::csi, '~', 17, NamedKey::f6, Implied::none},
    {Introducer::csi, '~', 18, NamedKey::f7, Implied::none},
    {Introducer::csi, '~', 19, NamedKey::f8, Implied::none},
    {Introducer::csi, '~', 20, NamedKey::f9, Implied::none},
    {Introducer::csi, '~', 21, NamedKey::f10, Implied::none},
    {Introducer::csi, '~', 23, NamedKey::f11, Implied::none},
    {Introducer::csi, '~', 24, NamedKey::f12, Implied::none},
    // rxvt and the Linux console send Shift-F3..F10 as F13..F20 (Shift-F1 and Shift-F2
    // arrive as F11 and F12 and cannot be told apart from them).
    {Introducer::csi, '~', 25, NamedKey::f3, Implied::shift},
    {Introducer::csi, '~', 26, NamedKey::f4, Implied::shift},
    {Introducer::csi, '~', 28, NamedKey::f5, Implied::shift},
    {Introducer::csi, '~', 29, NamedKey::f6, Implied::shift},
    {Introducer::csi, '~', 31, NamedKey::f7, Implied::shift},
    {Introducer::csi, '~', 32, NamedKey::f8, Implied::shift},
    {Introducer::csi, '~', 33, NamedKey::f9, Implied::shift},
    {Introducer::csi, '~', 34, NamedKey::f10, Implied::shift},
}};

// The keypad in application mode (ESC =, which the terminal is given while its keys are
// read): SS3 and a letter for each key of the keypad, as the VT100 keypad sends them. Each
// gives the PC keypad's keystroke with NumLock on (the digits, the point, the operators,
// Enter); the VT100's comma and equals give those characters.
struct KeypadRow {
  char final_byte;
  std::uint16_t word;
};
// clang-format off
inline constexpr std::array<KeypadRow, 18> keypad_keys{{
    {'p', 0x5230}, {'q', 0x4F31}, {'r', 0x5032}, {'s', 0x5133}, {'t', 0x4B34},
    {'u', 0x4C35}, {'v', 0x4D36}, {'w', 0x4737}, {'x', 0x4838}, {'y', 0x4939},
    {'n', 0x532E}, {'M', 0xE00D}, {'k', 0x4E2B}, {'m', 0x4A2D}, {'j', 0x372A},
    {'o', 0xE02F}, {'l', 0x332C}, {'X', 0x0D3D},
}};
// clang-format on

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

// Alt-letter scan codes, A..Z.
inline constexpr std::array<std::uint8_t, 26> alt_letter_scan{
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Alt with the other keys an Esc prefix can carry: the digit row, minus, equals, Backspace.
struct AltKeyRow {
  std::uint8_t byte;
  std::uint16_t word;
};
// clang-format off
inline constexpr std::array<AltKeyRow, 14> alt_other_keys{{
    {'1', 0x7800}, {'2', 0x7900}, {'3', 0x7A00}, {'4', 0x7B00}, {'5', 0x7C00},
    {'6', 0x7D00}, {'7', 0x7E00}, {'8', 0x7F00}, {'9', 0x8000}, {'0', 0x8100},
    {'-', 0x8200}, {'=', 0x8300}, {0x7F, 0x0E00}, {0x08, 0x0E00},
}};
// clang-format on

inline constexpr std::uint16_t esc_word = 0x011B;

// The keystroke of Alt with the key that types byte (a letter of either case, a digit, -, =,
// Backspace as 08h or 7Fh), from alt_letter_scan and alt_other_keys; 0 for a key without one.
// Example: alt_keystroke('a') == 0x1E00.
std::uint16_t alt_keystroke(std::uint8_t byte);

class KeyDecoder {
 public:
  // charset: how bytes above 7Fh are read; null for UTF-8.
  explicit KeyDecoder(const Charset* charset = nullptr) : charset_(charset) {}

  // Takes the next byte from the terminal; returns the keystrokes it decided.
  KeyWords feed(std::uint8_t byte);
  // No byte came within escape_timeout_ms while pending(): decides what is held.
  KeyWords timeout();
  // Bytes are held that the next byte (or the timeout) decides.
  bool pending() const { return state_ != State::ground; }
  // Forgets whatever is held (the keyboard buffer is being flushed).
  void reset() { *this = KeyDecoder{charset_}; }

 private:
  enum class State : std::uint8_t { ground, escape, sequence, utf8, multi_byte };

  void ground_byte(std::uint8_t byte, KeyWords& out);
  void escape_byte(std::uint8_t byte, KeyWords& out);
  void sequence_byte(std::uint8_t byte, KeyWords& out);
  void utf8_byte(std::uint8_t byte, KeyWords& out);
  void multi_byte(std::uint8_t byte, KeyWords& out);
  void finish_sequence(std::uint8_t final_byte, KeyWords& out);
  void start_sequence(Introducer intro);

  const Charset* charset_;
  State state_ = State::ground;
  bool held_esc_ = false;  // an Esc before this Esc or sequence: Alt, or a lone Esc
  // Sequence being read.
  Introducer intro_ = Introducer::csi;
  bool malformed_ = false;  // private markers, sub-parameters, intermediates, too many numbers
  std::uint8_t sequence_length_ = 0;  // bytes after the introducer (saturates)
  std::uint8_t param_count_ = 0;
  std::array<std::uint16_t, 2> params_{};
  // UTF-8 character being read.
  char32_t code_point_ = 0;
  std::uint8_t continuation_left_ = 0;
  std::uint8_t next_low_ = 0x80, next_high_ = 0xBF;  // allowed range of the next byte
  // Character of a multi-byte set being read.
  std::array<std::uint8_t, Charset::max_character_bytes> character_{};
  std::uint8_t character_length_ = 0;
};

}  // namespace host
