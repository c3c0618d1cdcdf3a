// The key decoder against the terminfo entries of the common terminal emulators (xterm,
// rxvt-unicode, st, mlterm, kitty, alacritty and the VTE terminals). An entry's key
// capabilities are the bytes its terminal sends with the keypad in application mode, the
// mode the program sets: each key with a fixed meaning must decode to that key's PC
// keystroke. The entries are read with infocmp (ncurses-bin) from ncurses-base and
// ncurses-term; a missing entry fails the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "host/decoded_keys.h"
#include "host/keystrokes.h"

namespace {

using host::NamedKey;

constexpr const char* entries[] = {"xterm", "rxvt-unicode", "st-256color", "mlterm",
                                   "kitty", "alacritty",    "vte-256color"};

// A capability's string as infocmp writes it, unescaped into the bytes it stands for.
std::string unescape(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '^' && i + 1 < text.size()) {
      const char next = text[++i];
      bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1F);
    } else if (c == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      switch (next) {
        case 'E':
        case 'e': bytes += '\x1b'; break;
        case 'n':
        case 'l': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case 'b': bytes += '\b'; break;
        case 'f': bytes += '\f'; break;
        case 's': bytes += ' '; break;
        default:
          if (next >= '0' && next <= '7') {
            // Up to three octal digits; \0 stands for NUL.
            int value = 0;
            std::size_t end = i;
            while (end < text.size() && end < i + 3 && text[end] >= '0' && text[end] <= '7')
              value = value * 8 + (text[end++] - '0');
            i = end - 1;
            bytes += static_cast<char>(value);
          } else {
            bytes += next;  // \^ \\ \, \:
          }
      }
    } else {
      bytes += c;
    }
  }
  return bytes;
}

// The string capabilities of a terminfo entry (extended ones too); empty when there is none.
std::map<std::string, std::string> read_entry(const std::string& name) {
  std::map<std::string, std::string> caps;
  const std::string command = "infocmp -1 -x '" + name + "' 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return caps;
  char line[4096];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::string text(line);
    if (text.empty() || text[0] != '\t') continue;
    while (!text.empty() && (text.back() == '\n' || text.back() == ',')) text.pop_back();
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) continue;  // a flag or a number
    caps[text.substr(1, equals - 1)] = unescape(text.substr(equals + 1));
  }
  pclose(out);
  return caps;
}

enum class Held : std::uint8_t { none, shift, ctrl, alt };

std::uint16_t word_of(NamedKey key, Held held) {
  const host::NamedKeyRow& row = host::named_key(key);
  switch (held) {
    case Held::none: return row.plain;
    case Held::shift: return row.shift;
    case Held::ctrl: return row.ctrl;
    case Held::alt: return row.alt;
  }
  return 0;
}

// What each key capability with a fixed meaning stands for.
struct Expected {
  NamedKey key;
  Held held;
};

std::map<std::string, Expected> expected_keys(const std::map<std::string, std::string>& caps) {
  std::map<std::string, Expected> keys = {
      {"kcuu1", {NamedKey::up, Held::none}},      {"kcud1", {NamedKey::down, Held::none}},
      {"kcub1", {NamedKey::left, Held::none}},    {"kcuf1", {NamedKey::right, Held::none}},
      {"khome", {NamedKey::home, Held::none}},    {"kend", {NamedKey::end, Held::none}},
      {"kich1", {NamedKey::ins, Held::none}},     {"kdch1", {NamedKey::del, Held::none}},
      {"kpp", {NamedKey::page_up, Held::none}},   {"knp", {NamedKey::page_down, Held::none}},
      {"kcbt", {NamedKey::back_tab, Held::none}}, {"kri", {NamedKey::up, Held::shift}},
      {"kind", {NamedKey::down, Held::shift}},
  };
  const std::pair<const char*, NamedKey> modified[] = {
      {"UP", NamedKey::up},        {"DN", NamedKey::down},  {"LFT", NamedKey::left},
      {"RIT", NamedKey::right},    {"HOM", NamedKey::home}, {"END", NamedKey::end},
      {"IC", NamedKey::ins},       {"DC", NamedKey::del},   {"PRV", NamedKey::page_up},
      {"NXT", NamedKey::page_down}};
  for (const auto& [name, key] : modified) {
    keys[std::string("k") + name] = {key, Held::shift};
    // The xterm modifier numbers 3-7: Alt, Shift-Alt, Ctrl, Ctrl-Shift, Ctrl-Alt (the BIOS
    // gives Alt precedence over Ctrl over Shift).
    const Held by_number[] = {Held::alt, Held::alt, Held::ctrl, Held::ctrl, Held::alt};
    for (int n = 3; n <= 7; ++n)
      keys["k" + std::string(name) + std::to_string(n)] = {key, by_number[n - 3]};
  }
  const NamedKey function_keys[] = {NamedKey::f1, NamedKey::f2,  NamedKey::f3,  NamedKey::f4,
                                    NamedKey::f5, NamedKey::f6,  NamedKey::f7,  NamedKey::f8,
                                    NamedKey::f9, NamedKey::f10, NamedKey::f11, NamedKey::f12};
  for (int i = 0; i < 12; ++i) keys["kf" + std::to_string(i + 1)] = {function_keys[i], Held::none};
  const auto kf13 = caps.find("kf13");
  if (kf13 != caps.end() && kf13->second == "\x1b[25~") {
    // The VT220's numbering: F13-F20 are what a PC keyboard's Shift-F3..F10 send.
    for (int i = 13; i <= 20; ++i)
      keys["kf" + std::to_string(i)] = {function_keys[i - 11], Held::shift};
  } else {
    // xterm's: twelve keys each for Shift, Ctrl, Ctrl-Shift, Alt, Alt-Shift.
    const Held by_dozen[] = {Held::shift, Held::ctrl, Held::ctrl, Held::alt, Held::alt};
    for (int i = 13; i <= 72; ++i)
      keys["kf" + std::to_string(i)] = {function_keys[(i - 1) % 12], by_dozen[(i - 13) / 12]};
  }
  return keys;
}

// The keypad keys and Backspace: the character they type.
const std::pair<const char*, char> typed_characters[] = {
    {"kbs", '\b'},  {"kent", '\r'}, {"kpADD", '+'}, {"kpSUB", '-'}, {"kpMUL", '*'},
    {"kpDIV", '/'}, {"kpDOT", '.'}, {"kpZRO", '0'}, {"kpCMA", ','},
};

// Every entry has these; without them the entry was not read.
constexpr const char* core_caps[] = {"kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend", "kich1",
                                     "kdch1", "kpp",   "knp",   "kf1",   "kf12",  "kbs"};

TEST(KeyDecoderTerminfoTest, EveryKeyOfTheCommonTerminalsEntriesDecodesToItsPcKeystroke) {
  for (const char* name : entries) {
    SCOPED_TRACE(name);
    const std::map<std::string, std::string> caps = read_entry(name);
    for (const char* cap : core_caps)
      ASSERT_TRUE(caps.count(cap)) << "no " << cap << ": is the terminfo entry installed "
                                   << "(ncurses-term)?";
    int checked = 0;
    for (const auto& [cap, expected] : expected_keys(caps)) {
      const auto found = caps.find(cap);
      if (found == caps.end() || found->second.empty()) continue;
      ++checked;
      EXPECT_EQ(test::decoded_keys(found->second),
                test::Words{word_of(expected.key, expected.held)})
          << cap << "=" << testing::PrintToString(found->second);
    }
    for (const auto& [cap, character] : typed_characters) {
      const auto found = caps.find(cap);
      if (found == caps.end()) continue;
      ++checked;
      const test::Words words = test::decoded_keys(found->second);
      EXPECT_TRUE(words.size() == 1 && (words[0] & 0xFF) == static_cast<std::uint8_t>(character))
          << cap << "=" << testing::PrintToString(found->second) << " gives "
          << testing::PrintToString(words);
    }
    EXPECT_GE(checked, static_cast<int>(std::size(core_caps)));
  }
}

}  // namespace
