#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/screen_fixture.h"
#include "errors/run_error.h"
#include "host/keystrokes.h"

namespace {

using console::KeyClass;
using console::KeyEvent;

// The word holds the scan code in its high byte and the character in its low byte; the event is
// what the translation must give.
struct Row {
  std::uint16_t word;
  KeyEvent event;
};

constexpr KeyEvent function(std::uint8_t c) { return {KeyClass::function, c}; }
constexpr KeyEvent command(std::uint8_t c) { return {KeyClass::command, c}; }
constexpr KeyEvent scan_key(std::uint8_t c) { return {KeyClass::scan_code, c}; }
constexpr KeyEvent character(std::uint8_t c) { return {KeyClass::character, c}; }

using host::NamedKey;
using host::scan_code;

std::uint16_t word_of(NamedKey key, int modifier) {  // 0 alone, 1 Shift, 2 Ctrl, 3 Alt
  const host::NamedKeyRow& row = host::named_key(key);
  const std::uint16_t columns[] = {row.plain, row.shift, row.ctrl, row.alt};
  return columns[modifier];
}

NamedKey f_key(int n) { return static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + n); }

std::uint16_t alt_of(char c) { return host::alt_byte_keystroke(static_cast<std::uint8_t>(c)); }

// Every keystroke of the keyboard's key tables, with the event the BIOS rules give it: F1 ..
// F10 are functions 20h .. 29h, F11 and F12 alone, with Shift, Ctrl and Alt 2Ah .. 31h, Alt-A
// .. Alt-Z the letter's code; the editing keys their commands; Shift-, Ctrl- and Alt-F1 .. F10
// and the other keys without a character that the keyboard delivers are scan-code keys.
std::vector<Row> table_keys() {
  std::vector<Row> rows;
  for (int i = 0; i < 10; ++i) rows.push_back({word_of(f_key(i), 0), function(0x20 + i)});
  for (int m = 0; m < 4; ++m) {
    rows.push_back({word_of(NamedKey::f11, m), function(0x2A + 2 * m)});
    rows.push_back({word_of(NamedKey::f12, m), function(0x2B + 2 * m)});
  }
  for (char c = 'A'; c <= 'Z'; ++c) rows.push_back({alt_of(c), function(c)});
  const struct {
    NamedKey key;
    int modifier;
    std::uint8_t command;
  } editing[] = {
      {NamedKey::left, 2, 0x02}, {NamedKey::end, 2, 0x05},       {NamedKey::right, 2, 0x06},
      {NamedKey::home, 0, 0x0B}, {NamedKey::home, 2, 0x0C},      {NamedKey::end, 0, 0x0E},
      {NamedKey::ins, 0, 0x12},  {NamedKey::page_down, 2, 0x1A}, {NamedKey::right, 0, 0x1C},
      {NamedKey::left, 0, 0x1D}, {NamedKey::up, 0, 0x1E},        {NamedKey::down, 0, 0x1F},
      {NamedKey::del, 0, 0x7F}};
  for (const auto& e : editing) rows.push_back({word_of(e.key, e.modifier), command(e.command)});
  for (int i = 0; i < 10; ++i) {
    for (int m = 1; m < 4; ++m) {
      const std::uint16_t word = word_of(f_key(i), m);
      rows.push_back({word, scan_key(scan_code(word))});
    }
  }
  std::vector<std::uint16_t> scan_keys = {host::ascii_keys[0x00],  // Ctrl-2
                                          word_of(NamedKey::back_tab, 0),
                                          word_of(NamedKey::page_up, 0),
                                          word_of(NamedKey::page_down, 0),
                                          0x7200,  // Ctrl-PrtSc
                                          word_of(NamedKey::page_up, 2)};
  for (const char c : std::string("1234567890-=")) scan_keys.push_back(alt_of(c));
  for (const std::uint16_t word : scan_keys) rows.push_back({word, scan_key(scan_code(word))});
  return rows;
}

// Every word the hosts' keyboards give (every named key with every modifier, every ASCII
// key alone and with Alt).
std::vector<std::uint16_t> host_words() {
  std::vector<std::uint16_t> words(host::ascii_keys.begin(), host::ascii_keys.end());
  for (const std::uint16_t w : host::ascii_keys) words.push_back(host::alt_keystroke(scan_code(w)));
  for (const host::NamedKeyRow& row : host::named_keys) {
    words.insert(words.end(), {row.plain, row.shift, row.ctrl, row.alt});
  }
  return words;
}

// The control characters and the other characters the keyboard delivers as they are.
std::vector<Row> character_keys() {
  std::vector<Row> rows;
  // Starts at 1 because the word 0000h is Ctrl-Break and gives a command, not a character.
  for (int c = 0x01; c <= 0x1F; ++c) {
    rows.push_back({static_cast<std::uint16_t>(c), character(c)});           // keypad Alt code
    // The scan code 1Ch stays the same for every character, which shows that the low byte alone
    // decides.
    rows.push_back({static_cast<std::uint16_t>(0x1C00 | c), character(c)});  // with a scan code
  }
  // FDh is left out because it is discarded, and E0h and F0h because their meaning depends on the
  // extended services; each has its own test below.
  const Row named[] = {{0x1C0D, character(0x0D)}, {0x011B, character(0x1B)},
                       {0x2E03, character(0x03)}, {0x0E08, character(0x08)},
                       {0x0F09, character(0x09)}, {0x0E7F, character(0x7F)},
                       {0x1E61, character('a')},  {0x0080, character(0x80)},
                       {0x00FE, character(0xFE)}, {0x00FF, character(0xFF)}};
  rows.insert(rows.end(), std::begin(named), std::end(named));
  return rows;
}

struct KeyboardTest : ::testing::Test {
  test::ConsoleHost host;
  console::Console& con() { return host.con; }
};

TEST_F(KeyboardTest, EveryTableKeyTranslatesAndPollsAsZeroAndItsScanCode) {
  for (const bool extended : {true, false}) {
    // Set in the console too, because key_poll() goes by this flag while translate_keystroke()
    // takes it as an argument.
    con().keyboard.extended_services = extended;
    for (const Row& row : table_keys()) {
      KeyEvent event{};
      ASSERT_TRUE(console::translate_keystroke(row.word, extended, event)) << std::hex << row.word;
      EXPECT_EQ(event, row.event) << std::hex << row.word;
      host.keys.push(row.word);
      const console::KeyText text = console::key_poll(con());
      EXPECT_EQ(text.length, 2) << std::hex << row.word;
      EXPECT_EQ(text.bytes[0], 0x00) << std::hex << row.word;
      // The poll reports the scan code and not the event code: F1 is event 20h but gives the bytes
      // 00h 3Bh.
      EXPECT_EQ(text.bytes[1], row.word >> 8) << std::hex << row.word;
    }
  }
}

// The words without a character that are in no key table are discarded; every other word is
// its character or the event of its table.
TEST_F(KeyboardTest, EveryHostWordIsItsTablesEventOrDiscarded) {
  const std::vector<Row> table = table_keys();
  for (const std::uint16_t word : host_words()) {
    KeyEvent event{};
    const bool delivered = console::translate_keystroke(word, true, event);
    const auto row =
        std::find_if(table.begin(), table.end(), [&](const Row& r) { return r.word == word; });
    if ((word & 0xFF) != 0 && (word & 0xFF) != 0xE0) {
      EXPECT_TRUE(delivered) << std::hex << word;
      EXPECT_EQ(event, character(word & 0xFF)) << std::hex << word;
    } else if (row != table.end()) {
      EXPECT_TRUE(delivered) << std::hex << word;
      EXPECT_EQ(event, row->event) << std::hex << word;
    } else {
      EXPECT_FALSE(delivered) << std::hex << word;
    }
  }
}

TEST_F(KeyboardTest, EveryControlCharacterIsACharacterAndAOneCharacterText) {
  for (const Row& row : character_keys()) {
    KeyEvent event{};
    ASSERT_TRUE(console::translate_keystroke(row.word, true, event)) << std::hex << row.word;
    EXPECT_EQ(event, row.event) << std::hex << row.word;
    host.keys.push(row.word);
    const console::KeyText text = console::key_poll(con());
    EXPECT_EQ(text.length, 1) << std::hex << row.word;
    EXPECT_EQ(text.bytes[0], row.event.code) << std::hex << row.word;
  }
}

TEST_F(KeyboardTest, ExtendedServicesTakeE0AndF0AsNoCharacter) {
  // With extended services a low byte of E0h means that the scan code decides, so 48E0h is Up.
  // With scan code 0 there is nothing left to go by and the word is refused. Without those
  // services the same byte is an ordinary character.
  const struct {
    std::uint16_t word;
    bool extended;
    bool delivered;
    KeyEvent event;
  } cases[] = {
      {0x48E0, true, true, command(0x1E)},  // grey Up: the same as keypad Up
      {0x4BE0, true, true, command(0x1D)},  // grey Left
      {0x00E0, true, false, {}},            // the character E0h cannot be entered
      {0x00F0, true, false, {}},
      {0x00E0, false, true, character(0xE0)},
      {0x00F0, false, true, character(0xF0)},
      {0x48E0, false, true, character(0xE0)},
  };
  for (const auto& c : cases) {
    KeyEvent event{};
    EXPECT_EQ(console::translate_keystroke(c.word, c.extended, event), c.delivered)
        << std::hex << c.word << " " << c.extended;
    // The event is compared only when one was delivered; a refused word promises nothing about it.
    if (c.delivered) {
      EXPECT_EQ(event, c.event) << std::hex << c.word;
    }
  }
}

TEST_F(KeyboardTest, DiscardedKeystrokesGiveNothingAndAreConsumed) {
  // A low byte of FDh is enough for refusal: 83FDh is dropped, although 8300h is one of the scan
  // code keys.
  for (const std::uint16_t word : {0x0E00, 0x9800, 0x0100, 0x00FD, 0x83FD, 0x00E0}) {
    KeyEvent event{};
    EXPECT_FALSE(console::translate_keystroke(word, true, event)) << std::hex << word;
    host.keys.push(word);
    EXPECT_FALSE(console::key_waiting(con())) << std::hex << word;
    EXPECT_EQ(host.keys.pending(), 0u);
    // Pushed again because key_waiting() has already read and dropped the first copy.
    host.keys.push(word);
    EXPECT_EQ(console::key_poll(con()).length, 0) << std::hex << word;
    EXPECT_EQ(host.keys.pending(), 0u);
  }
}

TEST_F(KeyboardTest, CtrlBreakIsCommand03hAndTheKeyPollDropsIt) {
  KeyEvent event{};
  ASSERT_TRUE(console::translate_keystroke(0x0000, true, event));
  EXPECT_EQ(event, command(0x03));

  host.keys.push(0x0000);
  EXPECT_EQ(console::key_poll(con()).length, 0);
  // One poll drops both breaks and goes on to Enter, so a break in front of a key does not make
  // the poll come back empty.
  host.keys = host::ScriptedKeys{0x0000, 0x0000, 0x1C0D};  // the poll starts over
  const console::KeyText text = console::key_poll(con());
  EXPECT_EQ(text.length, 1);
  EXPECT_EQ(text.bytes[0], 0x0D);
}

TEST_F(KeyboardTest, HoldingSlotKeepsOneEventUntilItIsTaken) {
  host.keys = host::ScriptedKeys{0x0E00, 0x3B00, 0x1E61};
  EXPECT_FALSE(console::key_waiting(con()));  // Alt-Backspace: read and discarded
  EXPECT_TRUE(console::key_waiting(con()));   // F1 into the slot
  EXPECT_TRUE(console::key_waiting(con()));   // still F1: no second keystroke read
  // Of the three words one was discarded and one sits in the slot, so only the a is left. A second
  // read would have overwritten F1.
  EXPECT_EQ(host.keys.pending(), 1u);
  EXPECT_EQ(console::read_key(con()), function(0x20));
  EXPECT_FALSE(con().keyboard.holding);
  // The key poll also takes the held event first.
  EXPECT_TRUE(console::key_waiting(con()));
  const console::KeyText text = console::key_poll(con());
  EXPECT_EQ(text.length, 1);
  EXPECT_EQ(text.bytes[0], 'a');
}

// A key source with nothing until it is waited on: records how it is used.
struct WaitingKeys final : host::KeySource {
  std::deque<std::uint16_t> after_wait;  // keys that arrive during the next wait(-1)
  std::deque<std::uint16_t> queue;
  std::vector<int> waits;
  int checks = 0;
  bool check() override {
    ++checks;
    return !queue.empty();
  }
  std::uint16_t read() override {
    // The queue must not be empty here, so a caller has to see check() or wait() return true
    // first.
    const std::uint16_t w = queue.front();
    queue.pop_front();
    return w;
  }
  bool wait(int timeout_ms) override {
    waits.push_back(timeout_ms);
    // Only an endless wait brings in a key, one for each call; a timed wait always finds nothing
    // new.
    if (timeout_ms < 0 && !after_wait.empty()) {
      queue.push_back(after_wait.front());
      after_wait.pop_front();
    }
    return !queue.empty();
  }
  void discard() override { queue.clear(); }
};

TEST_F(KeyboardTest, ReadKeyBlocksInTheKeySourceBetweenPolls) {
  WaitingKeys keys;
  keys.after_wait = {0x0E00, 0x4B00};  // a discarded keystroke, then Left
  console::Console c{host.video, keys, host.handles};
  EXPECT_EQ(console::read_key(c), command(0x1D));
  // Two endless waits for two keys: the first key is discarded, so read_key() has to wait again.
  EXPECT_EQ(keys.waits, (std::vector<int>{-1, -1}));
  EXPECT_LE(keys.checks, 3);  // no polling loop
}

TEST_F(KeyboardTest, EmptyKeyPollWaitsBrieflyInTheKeySource) {
  WaitingKeys keys;
  console::Console c{host.video, keys, host.handles};
  EXPECT_EQ(console::key_poll(c).length, 0);
  // Exactly one short wait, so a program that polls in a loop gives up time on each empty poll.
  EXPECT_EQ(keys.waits, (std::vector<int>{console::key_poll_wait_ms}));
}

TEST_F(KeyboardTest, RedirectedKeyPollReadsBytesThenEndsTheProgram) {
  con().keyboard.input_is_console = false;
  // The length is given because the text contains a NUL, which would otherwise end it after two
  // bytes.
  host.handles.input = std::string("\r\n\0\xff", 4);
  host.keys.push(0x1E61);  // the keyboard is not read
  // Bytes arrive unchanged, one for each poll: CR and LF are not merged, and NUL stays 00h,
  // whereas line entry turns it into FEh.
  for (const std::uint8_t expected : {0x0D, 0x0A, 0x00, 0xFF}) {
    const console::KeyText text = console::key_poll(con());
    EXPECT_EQ(text.length, 1);
    EXPECT_EQ(text.bytes[0], expected);
  }
  EXPECT_EQ(host.keys.pending(), 1u);
  const console::KeyText end = console::key_poll(con());
  // The flag is needed because length 0 alone also describes a poll that found no key.
  EXPECT_TRUE(end.end_of_input);
  EXPECT_EQ(end.length, 0);
}

TEST_F(KeyboardTest, RedirectedKeyPollReadErrorIsADeviceError) {
  con().keyboard.input_is_console = false;
  host.handles.fail_reads = true;
  // Caught by hand so that the error code can be checked; the failure after the call covers a poll
  // that returns normally.
  try {
    console::key_poll(con());
    ADD_FAILURE() << "the key poll returned after a failing read";
  } catch (const errors::RunError& error) {
    EXPECT_EQ(error.code, errors::code::device_io_error);
  }
}

}  // namespace
