/*
 * Follows a keystroke word from the key source to what the program receives. translate_keystroke()
 * turns a word into an event or refuses it, key_waiting() parks one event in a holding slot, and
 * read_key() and key_poll() empty that slot before they read further. The tables of words and
 * expected events drive both the translation and the poll, and the count of pending keys shows
 * what was consumed. A second key source records waits to show that nothing spins. With redirected
 * input the poll takes bytes from the input handle and leaves the keyboard alone.
 */
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/screen_fixture.h"
#include "errors/run_error.h"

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

// Every keystroke of the three key tables, with the event it gives.
std::vector<Row> table_keys() {
  std::vector<Row> rows;
  for (int i = 0; i < 10; ++i) {  // F1..F10
    // Scan codes 3Bh to 44h become codes 20h to 29h, so F1 is 20h and F10 is 29h.
    rows.push_back({static_cast<std::uint16_t>((0x3B + i) << 8), function(0x20 + i)});
  }
  // These scan codes lie far from those of F1 to F10, but the event codes run on without a gap
  // from 2Ah to 31h.
  const Row f11_f12[] = {{0x8500, function(0x2A)}, {0x8600, function(0x2B)},
                         {0x8700, function(0x2C)}, {0x8800, function(0x2D)},
                         {0x8900, function(0x2E)}, {0x8A00, function(0x2F)},
                         {0x8B00, function(0x30)}, {0x8C00, function(0x31)}};
  rows.insert(rows.end(), std::begin(f11_f12), std::end(f11_f12));
  // Ordered by letter, not by place on the keyboard: entry 0 is Alt-A with scan code 1Eh, entry 1
  // is Alt-B with 30h.
  const std::uint8_t alt_letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; ++i) {
    rows.push_back({static_cast<std::uint16_t>(alt_letters[i] << 8), function('A' + i)});
  }
  // Several of these codes equal control characters: Home gives command 0Bh, while a typed 0Bh
  // gives character 0Bh. The class is what tells them apart.
  const Row editing[] = {{0x7300, command(0x02)}, {0x7500, command(0x05)}, {0x7400, command(0x06)},
                         {0x4700, command(0x0B)}, {0x7700, command(0x0C)}, {0x4F00, command(0x0E)},
                         {0x5200, command(0x12)}, {0x7600, command(0x1A)}, {0x4D00, command(0x1C)},
                         {0x4B00, command(0x1D)}, {0x4800, command(0x1E)}, {0x5000, command(0x1F)},
                         {0x5300, command(0x7F)}};
  rows.insert(rows.end(), std::begin(editing), std::end(editing));
  // For these keys and the two ranges below, the event code is the scan code itself.
  const std::uint8_t scan_keys[] = {0x03, 0x0F, 0x49, 0x51, 0x72, 0x84};
  for (std::uint8_t s : scan_keys)
    rows.push_back({static_cast<std::uint16_t>(s << 8), scan_key(s)});
  for (int s = 0x78; s <= 0x83; ++s)
    rows.push_back({static_cast<std::uint16_t>(s << 8), scan_key(s)});
  for (int s = 0x54; s <= 0x71; ++s)
    rows.push_back({static_cast<std::uint16_t>(s << 8), scan_key(s)});
  return rows;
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
