#include "host/windows/key_records.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

namespace {

using host::windows::KeyRecord;
using host::windows::keystroke_word;

constexpr DWORD shift = SHIFT_PRESSED;
constexpr DWORD ctrl = LEFT_CTRL_PRESSED;
constexpr DWORD alt = LEFT_ALT_PRESSED;
constexpr DWORD alt_gr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;  // as the console reports it
constexpr DWORD grey = ENHANCED_KEY;

// Key events as the console reports them and the words of the PC's extended keyboard
// services for the same keys (scan code high, character low), written from the BIOS's key
// rules: a typed character with its key's scan code, Alt-keys with no character, the grey
// block's keys with E0h where the keypad's have 00h.
struct Case {
  const char* key;
  KeyRecord record;
  std::optional<std::uint16_t> word;
};

const Case cases[] = {
    {"a", {'A', 0x1E, 0, 'a'}, 0x1E61},
    {"Shift-A", {'A', 0x1E, shift, 'A'}, 0x1E41},
    {"Ctrl-A", {'A', 0x1E, ctrl, 0x01}, 0x1E01},
    {"Ctrl-C arrives as a key", {'C', 0x2E, ctrl, 0x03}, 0x2E03},
    {"Ctrl-S arrives as a key", {'S', 0x1F, ctrl, 0x13}, 0x1F13},
    {"Alt-A", {'A', 0x1E, alt, 'a'}, 0x1E00},
    {"Alt-Shift-Z", {'Z', 0x2C, alt | shift, 'Z'}, 0x2C00},
    {"Alt-1", {'1', 0x02, alt, '1'}, 0x7800},
    {"Alt-0", {'0', 0x0B, alt, '0'}, 0x8100},
    {"Alt--", {VK_OEM_MINUS, 0x0C, alt, '-'}, 0x8200},
    {"Alt-=", {VK_OEM_PLUS, 0x0D, alt, '='}, 0x8300},
    {"Alt-Backspace", {VK_BACK, 0x0E, alt, 0x08}, 0x0E00},
    {"Ctrl-Alt-A without a character is Alt-A", {'A', 0x1E, ctrl | alt, 0}, 0x1E00},
    {"Enter", {VK_RETURN, 0x1C, 0, '\r'}, 0x1C0D},
    {"keypad Enter", {VK_RETURN, 0x1C, grey, '\r'}, 0xE00D},
    {"keypad /", {VK_DIVIDE, 0x35, grey, '/'}, 0xE02F},
    {"Esc", {VK_ESCAPE, 0x01, 0, 0x1B}, 0x011B},
    {"Backspace", {VK_BACK, 0x0E, 0, 0x08}, 0x0E08},
    {"Tab", {VK_TAB, 0x0F, 0, '\t'}, 0x0F09},
    {"Shift-Tab", {VK_TAB, 0x0F, shift, '\t'}, 0x0F00},
    {"Space", {VK_SPACE, 0x39, 0, ' '}, 0x3920},
    {"F1", {VK_F1, 0x3B, 0, 0}, 0x3B00},
    {"Shift-F1", {VK_F1, 0x3B, shift, 0}, 0x5400},
    {"Ctrl-F1", {VK_F1, 0x3B, ctrl, 0}, 0x5E00},
    {"Alt-F1", {VK_F1, 0x3B, alt, 0}, 0x6800},
    {"Alt-Ctrl-F1 is Alt-F1", {VK_F1, 0x3B, alt | ctrl, 0}, 0x6800},
    {"F9", {VK_F9, 0x43, 0, 0}, 0x4300},
    {"F10", {VK_F10, 0x44, 0, 0}, 0x4400},
    {"F11", {VK_F11, 0x57, 0, 0}, 0x8500},
    {"Shift-F12", {VK_F12, 0x58, shift, 0}, 0x8800},
    {"Ctrl-F12", {VK_F12, 0x58, ctrl, 0}, 0x8A00},
    {"Alt-F12", {VK_F12, 0x58, alt, 0}, 0x8C00},
    {"keypad Up", {VK_UP, 0x48, 0, 0}, 0x4800},
    {"grey Up", {VK_UP, 0x48, grey, 0}, 0x48E0},
    {"Shift-grey Up", {VK_UP, 0x48, grey | shift, 0}, 0x48E0},
    {"Ctrl-grey Left", {VK_LEFT, 0x4B, grey | ctrl, 0}, 0x73E0},
    {"Ctrl-keypad Home", {VK_HOME, 0x47, ctrl, 0}, 0x7700},
    {"Alt-grey Up", {VK_UP, 0x48, grey | alt, 0}, 0x9800},
    {"grey Delete", {VK_DELETE, 0x53, grey, 0}, 0x53E0},
    {"grey Insert", {VK_INSERT, 0x52, grey, 0}, 0x52E0},
    {"Ctrl-grey Page Up", {VK_PRIOR, 0x49, grey | ctrl, 0}, 0x84E0},
    {"grey Page Down", {VK_NEXT, 0x51, grey, 0}, 0x51E0},
    {"grey End", {VK_END, 0x4F, grey, 0}, 0x4FE0},
    {"Ctrl-Break", {VK_CANCEL, 0x46, ctrl | grey, 0}, 0x0000},
    // AltGr gives its character, as the same character typed without it does.
    {"AltGr-Q gives @ (German layout)", {'Q', 0x10, alt_gr, '@'}, 0x0340},
    {"AltGr-2 gives superscript two (German layout)", {'2', 0x03, alt_gr, U'\u00B2'}, 0x00FD},
    {"AltGr-E gives the euro sign, which the PC lacks",
     {'E', 0x12, alt_gr, U'\u20AC'},
     std::nullopt},
    // Characters above 7Fh: their PC code, scan code 0.
    {"e acute", {VK_OEM_7, 0x28, 0, U'\u00E9'}, 0x0082},
    {"a dead key gives nothing by itself", {VK_OEM_1, 0x1A, 0, 0}, std::nullopt},
    {"u umlaut, from a dead key", {'U', 0x16, 0, U'\u00FC'}, 0x0081},
    {"a character from an input method", {VK_PACKET, 0, 0, 'x'}, 0x2D78},
    {"a character outside the plane of the PC set", {VK_PACKET, 0, 0, U'\U0001F600'}, std::nullopt},
    // The keypad's digits come as the digit characters, as on a terminal.
    {"keypad 5 with Num Lock", {VK_NUMPAD5, 0x4C, 0, '5'}, 0x0635},
    {"Shift alone", {VK_SHIFT, 0x2A, shift, 0}, std::nullopt},
    {"Caps Lock", {VK_CAPITAL, 0x3A, CAPSLOCK_ON, 0}, std::nullopt},
    {"Ctrl alone", {VK_CONTROL, 0x1D, ctrl, 0}, std::nullopt},
};

TEST(KeyRecordsTest, KeysGiveTheWordsOfTheBiosExtendedServices) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::optional<std::uint16_t> word = keystroke_word(c.record);
    ASSERT_EQ(word.has_value(), c.word.has_value());
    if (word) {
      EXPECT_EQ(*word, *c.word) << std::hex << *word;
    }
  }
}

}  // namespace
