#include "host/posix/terminal_keys.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/posix/fake_events.h"
#include "host/posix/pipe.h"

// The key source of a terminal over a pipe and over a pseudo-terminal.
namespace {

using test::FakeEvents;

// The key source on a pipe that stands for the terminal's input, with stand-in events.
struct PipeKeys {
  PipeKeys() : source(keys.read_end, events) {}
  test::Pipe keys;
  FakeEvents events;
  host::TerminalKeys source;
};

class TerminalKeysTest : public ::testing::Test {
 protected:
  PipeKeys pipe;
  test::Pipe& keys = pipe.keys;
  FakeEvents& events = pipe.events;
  host::TerminalKeys& source = pipe.source;
};

TEST_F(TerminalKeysTest, WaitingKeysAreTakenWithoutBlocking) {
  keys.send("ab\x1b[A");
  EXPECT_TRUE(source.check());
  EXPECT_TRUE(source.wait(-1));
  EXPECT_EQ(source.read(), 0x1E61);
  EXPECT_EQ(source.read(), 0x3062);
  EXPECT_EQ(source.read(), 0x4800);
  EXPECT_EQ(events.calls, 0);  // never presented while keys were waiting
  EXPECT_FALSE(source.check());
}

TEST_F(TerminalKeysTest, BeforeBlockRunsBeforeEveryBlockingWait) {
  events.on_block = [&](int) {
    EXPECT_FALSE(test::readable(keys.read_end));  // called only when nothing is waiting
    keys.send("x");
  };
  EXPECT_EQ(source.read(), 0x2D78);
  EXPECT_EQ(events.calls, 1);
  EXPECT_EQ(source.read(), 0x2D78);
  EXPECT_EQ(events.calls, 2);
}

TEST_F(TerminalKeysTest, WaitTimesOutAndSurvivesSignals) {
  struct sigaction quiet {
  }, old{};
  quiet.sa_handler = [](int) {};
  ASSERT_EQ(::sigaction(SIGALRM, &quiet, &old), 0);  // no SA_RESTART: poll gets EINTR
  itimerval tick{{0, 10000}, {0, 10000}};
  ::setitimer(ITIMER_REAL, &tick, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(source.wait(60));
  const auto waited = std::chrono::steady_clock::now() - start;
  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &old, nullptr);
  EXPECT_GE(waited, std::chrono::milliseconds(60));  // the signals did not cut it short
  EXPECT_GE(events.calls, 1);
  EXPECT_FALSE(source.wait(0));
}

TEST_F(TerminalKeysTest, LoneEscIsDecidedAfterTheTimeout) {
  const auto start = std::chrono::steady_clock::now();
  keys.send("\x1b");
  EXPECT_FALSE(source.check());  // held: it may begin a sequence
  EXPECT_TRUE(source.wait(-1));
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(host::escape_timeout_ms));
  EXPECT_EQ(source.read(), 0x011B);
  EXPECT_GE(events.calls, 1);
}

TEST_F(TerminalKeysTest, SequenceSplitOverReadsIsOneKey) {
  host::TerminalKeys slow(keys.read_end, events, /*escape_timeout=*/60'000);
  keys.send("\x1b");
  EXPECT_FALSE(slow.check());
  keys.send("[1;");
  EXPECT_FALSE(slow.check());
  keys.send("5D");
  EXPECT_TRUE(slow.check());
  EXPECT_EQ(slow.read(), 0x7300);
  EXPECT_FALSE(slow.check());
}

TEST_F(TerminalKeysTest, WakeDescriptorEndsABlockForAnotherBeforeBlock) {
  test::Pipe wake;
  events.wake = wake.read_end;
  events.on_block = [&](int call) {
    if (call == 1) wake.send("w");  // a resize arrives while blocked
    if (call == 2) {
      char c;
      EXPECT_EQ(::read(wake.read_end, &c, 1), 1);  // drained by the repaint
      keys.send("k");
    }
  };
  EXPECT_EQ(source.read(), 0x256B);
  EXPECT_EQ(events.calls, 2);
}

TEST_F(TerminalKeysTest, DiscardDropsQueuedAndReadableKeys) {
  keys.send("abc");
  EXPECT_TRUE(source.check());
  keys.send("def\x1b[");
  source.discard();
  EXPECT_FALSE(test::readable(keys.read_end));
  EXPECT_FALSE(source.check());
  keys.send("A");  // the held Esc [ went too: this is the letter
  EXPECT_EQ(source.read(), 0x1E41);
}

TEST_F(TerminalKeysTest, ATypeAheadFloodIsKeptInOrder) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += static_cast<char>('a' + i % 26);
  std::thread writer([&] { keys.send(text); });
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(source.read() & 0xFF, 'a' + i % 26) << i;
  }
  writer.join();
}

// Reads the keys sent before the end of input, then waits once more: that must not return.
[[noreturn]] void read_past_end_of_pipe() {
  PipeKeys pipe;
  test::Pipe& keys = pipe.keys;
  host::TerminalKeys& source = pipe.source;
  keys.send("q\x1b");
  keys.close_write();
  if (source.read() != 0x1071 || source.read() != 0x011B) std::_Exit(1);
  source.read();
  std::_Exit(2);
}

[[noreturn]] void read_from_closed_pseudo_terminal() {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::_Exit(3);
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  FakeEvents events;
  host::TerminalKeys source(slave, events);
  if (::write(master, "\x1bOP", 3) != 3) std::_Exit(4);
  if (source.read() != 0x3B00) std::_Exit(1);
  ::close(master);
  source.read();
  std::_Exit(2);
}

TEST(TerminalKeysDeathTest, EndOfInputIsAHangUpAfterTheKeysBeforeIt) {
  EXPECT_EXIT(read_past_end_of_pipe(), testing::KilledBySignal(SIGHUP), "");
}

TEST(TerminalKeysDeathTest, ClosedPseudoTerminalIsAHangUp) {
  EXPECT_EXIT(read_from_closed_pseudo_terminal(), testing::KilledBySignal(SIGHUP), "");
}

}  // namespace
