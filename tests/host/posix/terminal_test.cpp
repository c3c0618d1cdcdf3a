#include "host/posix/terminal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/posix/pty.h"
#include "host/posix/screen_refresh.h"
#include "host/posix/terminal_keys.h"

namespace {

// The keypad's application mode, set where the keys are read and put back at every ending.
constexpr const char* keypad_on = "\x1b[?1h\x1b=";
constexpr const char* keypad_off = "\x1b[?1l\x1b>";
const std::string restore_head = std::string("\x1b[0m\x1b[?7h") + keypad_off;
constexpr const char* restore_tail = "\x1b[0 q\x1b[?25h";

bool is_raw(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (t.c_iflag & (IXON | ICRNL)) == 0 &&
         (t.c_oflag & OPOST) == 0 && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}

void no_core_dumps() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

struct TerminalTest : testing::Test {
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    found = pty.modes();
  }
  test::Pty pty;
  termios found{};
};

// A terminal taken over on the pty, the refresh of its key waits on a video, and the first
// frame drawn.
struct ShownTerminal {
  explicit ShownTerminal(int fd, int key_fd)
      : terminal(fd, key_fd), video(terminal), refresh(terminal, video) {
    terminal.take_over();
    refresh.before_block();
  }
  explicit ShownTerminal(int fd) : ShownTerminal(fd, fd) {}
  host::Terminal terminal;
  host::Video video;
  host::ScreenRefresh refresh;
};

TEST_F(TerminalTest, TakesRawModeAndGivesEverythingBackOnce) {
  {
    host::Terminal terminal(pty.slave, pty.slave);
    terminal.take_over();
    EXPECT_TRUE(is_raw(pty.modes()));
    EXPECT_EQ(pty.drain(), keypad_on) << "the keypad's mode at the take-over, nothing drawn";
    host::Video video(terminal);
    video.set_cell(0, 4, 0, {'X', 0x07});
    video.set_cursor_position(0, {4, 9});
    terminal.present(video);
    EXPECT_NE(pty.drain().find("\x1b[2J"), std::string::npos) << "first paint clears";
    terminal.restore();
    // The shell goes on at column 1 of the row below the text.
    EXPECT_EQ(pty.drain(), restore_head + "\x1b[6;1H" + restore_tail);
    EXPECT_TRUE(test::same_modes(pty.modes(), found));
    EXPECT_EQ(terminal.wake_fd(), -1);
    terminal.restore();
    terminal.present(video);  // a present after the end changes nothing of the modes
    pty.drain();
  }  // and the destructor does not restore a second time
  EXPECT_EQ(pty.drain(), "");
  EXPECT_TRUE(test::same_modes(pty.modes(), found));
}

TEST_F(TerminalTest, EndingSignalsRestoreAndEndWithThatSignal) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGABRT, SIGSEGV}) {
    SCOPED_TRACE(strsignal(signal));
    EXPECT_EXIT(
        {
          host::Terminal terminal(pty.slave, pty.slave);
          terminal.take_over();
          host::Video video(terminal);
          video.set_cursor_position(0, {22, 0});
          terminal.present(video);
          raise(signal);
        },
        testing::KilledBySignal(signal), "");
    const std::string out = pty.drain();
    EXPECT_NE(out.find(restore_head + "\x1b[23;1H" + restore_tail), std::string::npos);
    EXPECT_TRUE(test::same_modes(pty.modes(), found));
  }
}

TEST_F(TerminalTest, SignalsOutsideTheFirstEightRestoreTooAndIgnoredOnesStayIgnored) {
  for (const int signal : {SIGUSR1, SIGALRM, SIGXFSZ, SIGTRAP}) {
    SCOPED_TRACE(strsignal(signal));
    EXPECT_EXIT(
        {
          no_core_dumps();
          ShownTerminal shown(pty.slave);
          raise(signal);
        },
        testing::KilledBySignal(signal), "");
    EXPECT_NE(pty.drain().find(restore_tail), std::string::npos);
    EXPECT_TRUE(test::same_modes(pty.modes(), found));
  }
  EXPECT_EXIT(
      {
        std::signal(SIGUSR1, SIG_IGN);
        ShownTerminal shown(pty.slave);
        raise(SIGUSR1);
        std::exit(is_raw(pty.modes()) ? 7 : 1);
      },
      testing::ExitedWithCode(7), "");
  pty.drain();
  EXPECT_TRUE(test::same_modes(pty.modes(), found));
}

// The bell goes out at once while the terminal is taken over, and not before or after.
TEST_F(TerminalTest, BellRingsOnlyWhileTheTerminalIsTakenOver) {
  host::Terminal terminal(pty.slave, pty.slave);
  terminal.bell();
  EXPECT_EQ(pty.drain(), "");
  terminal.take_over();
  pty.drain();
  terminal.bell();
  EXPECT_EQ(pty.drain(), "\a");
  terminal.restore();
  pty.drain();
  terminal.bell();
  EXPECT_EQ(pty.drain(), "");
}

// The restore gives back every signal's disposition as it was found: a handler of the
// program's own, the default, or ignored. Run in a child, so the handlers set here stay there.
TEST_F(TerminalTest, RestoreGivesBackEverySignalsDisposition) {
  EXPECT_EXIT(
      {
        struct sigaction own {};
        own.sa_handler = [](int) {};
        sigemptyset(&own.sa_mask);
        struct sigaction found_actions[NSIG] {};
        for (int signal = 1; signal < NSIG; ++signal) {
          if (signal == SIGKILL || signal == SIGSTOP) continue;
          // Every third its own handler, every third ignored, the rest left at the default.
          if (signal % 3 == 1) sigaction(signal, &own, nullptr);
          if (signal % 3 == 2) std::signal(signal, SIG_IGN);
          sigaction(signal, nullptr, &found_actions[signal]);
        }
        {
          ShownTerminal shown(pty.slave);
          shown.terminal.restore();
        }
        int changed = 0;
        for (int signal = 1; signal < NSIG; ++signal) {
          if (signal == SIGKILL || signal == SIGSTOP) continue;
          struct sigaction now {};
          sigaction(signal, nullptr, &now);
          if (now.sa_handler != found_actions[signal].sa_handler) {
            std::fprintf(stderr, "%s not given back\n", strsignal(signal));
            ++changed;
          }
        }
        std::exit(changed == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  pty.drain();
}

// A terminal whose keys are not read keeps its line editing and signal keys; with the keys on
// a second terminal, that one is raw, and both are given back.
TEST_F(TerminalTest, ScreenOnlyTerminalGetsWhatDrawingNeedsAndAKeyTerminalRawMode) {
  test::Pty keys;
  ASSERT_TRUE(keys.ok());
  const termios keys_found = keys.modes();
  for (const int key_fd : {-1, keys.slave}) {
    SCOPED_TRACE(key_fd);
    host::Terminal terminal(pty.slave, key_fd);
    ASSERT_TRUE(terminal.take_over());
    const termios t = pty.modes();
    EXPECT_EQ(t.c_lflag & (ISIG | ICANON | ECHO), static_cast<tcflag_t>(ISIG | ICANON));
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag, found.c_iflag);
    EXPECT_EQ(is_raw(keys.modes()), key_fd >= 0);
    terminal.restore();
    EXPECT_TRUE(test::same_modes(pty.modes(), found));
    EXPECT_TRUE(test::same_modes(keys.modes(), keys_found));
    EXPECT_EQ(pty.drain().find("\x1b[?1"), std::string::npos) << "no keypad mode: no keys here";
    EXPECT_EQ(keys.drain(), "");
  }
}

// Standard input opened read-only: the screen is drawn through a handle of its own.
TEST_F(TerminalTest, ReadOnlyTerminalIsDrawnThroughAWritableHandle) {
  const int read_only = open(ptsname(pty.master), O_RDONLY | O_NOCTTY);
  ASSERT_GE(read_only, 0);
  {
    ShownTerminal shown(read_only);
    EXPECT_NE(pty.drain().find("\x1b[2J"), std::string::npos);
    EXPECT_TRUE(is_raw(pty.modes()));
  }
  EXPECT_NE(pty.drain().find(restore_tail), std::string::npos);
  EXPECT_TRUE(test::same_modes(pty.modes(), found));
  close(read_only);
}

TEST_F(TerminalTest, TakeOverWithoutADescriptorForTheWakePipeChangesNothing) {
  {
    // Once with descriptors to spare: a sanitizer's checks open some of their own the first
    // time they meet a type.
    ShownTerminal first(pty.slave);
  }
  pty.drain();
  host::Terminal terminal(pty.slave, pty.slave);
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  const int lowest_free = dup(0);
  close(lowest_free);
  const rlimit tight{static_cast<rlim_t>(lowest_free), saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const bool taken = terminal.take_over();
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(taken);
  EXPECT_EQ(terminal.wake_fd(), -1);
  EXPECT_TRUE(test::same_modes(pty.modes(), found));
  EXPECT_EQ(pty.drain(), "");
}

// An Enter typed while the terminal had its original modes arrived as LF: before the
// take-over and while stopped it counts as Enter; an LF typed in raw mode stays Ctrl-J.
TEST_F(TerminalTest, LineFeedTypedInTheOriginalModesIsEnter) {
  // Each typed line is waited for until the terminal has it, as one typed by a user has.
  pollfd typed{pty.slave, POLLIN, 0};
  ASSERT_EQ(write(pty.master, "1\n", 2), 2);
  ASSERT_EQ(poll(&typed, 1, 5000), 1);
  ShownTerminal shown(pty.slave);
  host::TerminalKeys keys(pty.slave, shown.refresh);
  EXPECT_EQ(keys.read(), 0x0231);
  EXPECT_EQ(keys.read(), 0x1C0D);
  tcsetattr(pty.slave, TCSANOW, &found);  // as a shell does while the program is stopped
  ASSERT_EQ(write(pty.master, "\n", 1), 1);
  ASSERT_EQ(poll(&typed, 1, 5000), 1);
  raise(SIGCONT);
  EXPECT_TRUE(is_raw(pty.modes()));
  ASSERT_EQ(write(pty.master, "\n", 1), 1);
  EXPECT_EQ(keys.read(), 0x1C0D);
  EXPECT_EQ(keys.read(), 0x240A);
  pty.drain();
}

TEST_F(TerminalTest, ResizeRepaintsAtTheNextChance) {
  ShownTerminal shown(pty.slave);
  host::Terminal& terminal = shown.terminal;
  pty.drain();
  pty.resize(10, 40);
  raise(SIGWINCH);  // the pty is not the test's controlling terminal: send it ourselves
  EXPECT_TRUE(test::readable(terminal.wake_fd()));
  EXPECT_EQ(pty.drain(), "") << "nothing drawn inside the handler";
  shown.refresh.before_block();
  EXPECT_FALSE(test::readable(terminal.wake_fd())) << "the wake pipe is drained";
  EXPECT_EQ(terminal.renderer()->size().rows, 10);
  EXPECT_EQ(terminal.renderer()->size().columns, 40);
  const std::string frame = pty.drain();
  EXPECT_NE(frame.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(frame.find("\x1b[11"), std::string::npos) << "nothing below row 10";
}

TEST_F(TerminalTest, ContinueTakesRawModeAgainAndRepaints) {
  ShownTerminal shown(pty.slave);
  host::Terminal& terminal = shown.terminal;
  pty.drain();
  tcsetattr(pty.slave, TCSANOW, &found);  // as a shell does while the program is stopped
  raise(SIGCONT);
  EXPECT_TRUE(test::readable(terminal.wake_fd()));
  shown.refresh.before_block();
  EXPECT_TRUE(is_raw(pty.modes()));
  EXPECT_NE(pty.drain().find("\x1b[?7l\x1b[0m\x1b[H\x1b[2J"), std::string::npos);
}

TEST_F(TerminalTest, StopRestoresFirstAndContinueTakesOverAgain) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);  // a group of its own with a parent outside: stops are not discarded
    ShownTerminal shown(pty.slave);
    host::TerminalKeys keys(pty.slave, shown.refresh);
    // A key typed and not yet read when the stop comes.
    pollfd typed{pty.slave, POLLIN, 0};
    if (write(pty.master, "7", 1) != 1 || poll(&typed, 1, 5000) != 1) _exit(2);
    raise(SIGTSTP);
    // Continued: the key is still there, and the next chance repaints in raw mode.
    if (keys.read() != 0x0837) _exit(3);
    shown.refresh.before_block();
    _exit(is_raw(pty.modes()) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  if (!WIFSTOPPED(status)) {
    waitpid(child, &status, 0);
    GTEST_SKIP() << "stop signals are discarded in this process group";
  }
  const std::string before_stop = pty.drain();
  EXPECT_NE(before_stop.find(restore_head), std::string::npos);
  EXPECT_NE(before_stop.find(restore_tail), std::string::npos);
  EXPECT_TRUE(test::same_modes(pty.modes(), found)) << "modes given back while stopped";
  int left = -1;
  ioctl(pty.slave, FIONREAD, &left);
  EXPECT_EQ(left, 0) << "the key typed before the stop is not left for the shell";
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the key kept, raw mode again after the continue";
  const std::string after = pty.drain();
  EXPECT_NE(after.find(std::string(keypad_on) + "\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J"),
            std::string::npos)
      << "the keypad's mode again, then a full repaint";
}

// In a process group with no parent in another group of its session (the program leads its
// session, or a shell without job control runs it) the kernel discards a stop, and no
// continue comes: the run goes on at once in its own modes, with no key lost or merged, and
// the screen is drawn again over the restore. With the keys read (raw mode) and without them
// (`producer | mtxsolve`: what drawing needs).
TEST_F(TerminalTest, StopThatTheKernelDiscardsLeavesTheRunAsItWas) {
  for (const bool keys_read : {true, false}) {
    SCOPED_TRACE(keys_read ? "keys read" : "screen only");
    const auto run = [&] {
      if (setsid() < 0) _exit(10);  // leads a session of its own: an orphaned group
      ShownTerminal shown(pty.slave, keys_read ? pty.slave : -1);
      const termios run_modes = pty.modes();
      host::TerminalKeys keys(pty.slave, shown.refresh);
      pollfd typed{pty.slave, POLLIN, 0};
      if (keys_read && (write(pty.master, "7", 1) != 1 || poll(&typed, 1, 5000) != 1)) _exit(11);
      raise(SIGTSTP);
      if (!test::same_modes(pty.modes(), run_modes)) _exit(12);  // at once, not later
      if (keys_read) {
        // The key typed before the stop comes first, then those typed after it.
        if (write(pty.master, "\r8", 2) != 2) _exit(13);
        if (keys.read() != 0x0837) _exit(14);
        if (keys.read() != 0x1C0D || keys.read() != 0x0938) _exit(15);
      }
      shown.refresh.before_block();
      shown.terminal.restore();
      _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
    const std::string out = pty.drain();
    const std::size_t given_back = out.find("\x1b[0m\x1b[?7h");
    ASSERT_NE(given_back, std::string::npos) << "the stop gave the terminal back first";
    const std::size_t repaint = out.find("\x1b[2J", given_back);
    EXPECT_NE(repaint, std::string::npos) << "a full repaint after the stop came back";
    EXPECT_EQ(out.find(keypad_on, given_back) != std::string::npos, keys_read);
    EXPECT_TRUE(test::same_modes(pty.modes(), found));
    int left = -1;
    ioctl(pty.slave, FIONREAD, &left);
    EXPECT_EQ(left, 0) << "every key typed read by the run";
  }
}

TEST_F(TerminalTest, WithoutAScreenNothingIsTakenOrDrawn) {
  host::Terminal terminal(-1, -1);
  terminal.take_over();
  EXPECT_FALSE(terminal.has_screen());
  EXPECT_EQ(terminal.wake_fd(), -1);
  host::Video video(terminal);
  host::ScreenRefresh refresh(terminal, video);
  refresh.before_block();
  terminal.bell();
  terminal.restore();
  EXPECT_EQ(terminal.renderer(), nullptr);
  EXPECT_EQ(pty.drain(), "");
}

}  // namespace
