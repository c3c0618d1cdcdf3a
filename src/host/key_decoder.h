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
#include "host/keystrokes.h"

namespace host {

inline constexpr int escape_timeout_ms = 30;

// The words decided by one step of the decoder, in order.
struct KeyWords {
  static constexpr int capacity = 3;  // most one byte can decide: held Esc, Esc, character
  std::array<std::uint16_t, capacity> word{};
  int count = 0;
  void push(std::uint16_t w) { word[count++] = w; }
};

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
