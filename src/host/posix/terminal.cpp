#include "host/posix/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

struct SignalAction {
  int signal;
  void (*handler)(int);
  bool keep_if_ignored;  // a signal that the parent chose to ignore stays ignored
  bool blockable;        // may be held back a while (a fault must never be blocked)
  bool ends;             // ends the process: never held back while the terminal is written
};

void on_ending(int signal);
void on_stop(int signal);
void on_resize(int signal);
void on_continue(int signal);

// Every signal whose default action ends the process and that can be caught, then the stop,
// the continue and the resize. The faults at the end are best effort: the restore runs on
// whatever state the fault left.
// clang-format off
constexpr SignalAction actions[] = {
    {SIGTERM, on_ending, true, true, true},
    {SIGHUP, on_ending, true, true, true},
    {SIGINT, on_ending, true, true, true},
    {SIGQUIT, on_ending, true, true, true},
    {SIGALRM, on_ending, true, true, true},
    {SIGUSR1, on_ending, true, true, true},
    {SIGUSR2, on_ending, true, true, true},
    {SIGVTALRM, on_ending, true, true, true},
    {SIGPROF, on_ending, true, true, true},
    {SIGXCPU, on_ending, true, true, true},
    {SIGXFSZ, on_ending, true, true, true},
    {SIGIO, on_ending, true, true, true},
#ifdef SIGPWR
    {SIGPWR, on_ending, true, true, true},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, on_ending, true, true, true},
#endif
    {SIGSYS, on_ending, true, false, true},
    {SIGTRAP, on_ending, true, false, true},
    {SIGILL, on_ending, true, false, true},
    {SIGSEGV, on_ending, false, false, true},
    {SIGBUS, on_ending, false, false, true},
    {SIGFPE, on_ending, false, false, true},
    {SIGABRT, on_ending, false, false, true},
    {SIGTSTP, on_stop, true, true, false},
    {SIGCONT, on_continue, false, true, false},
    {SIGWINCH, on_resize, false, true, false},
};
// clang-format on
constexpr std::size_t action_count = sizeof actions / sizeof actions[0];

// The keypad's application mode, on and off (terminfo's smkx and rmkx of the xterm family):
// application cursor keys (CSI ? 1 h) and application keypad (ESC =). In it every common
// terminal sends its editing keys in forms the key decoder knows; st, for one, sends
// Delete, Insert and Ctrl-End otherwise as CSI P, CSI 4 h and CSI J.
constexpr char keypad_on[] = "\x1b[?1h\x1b=";
constexpr char keypad_off[] = "\x1b[?1l\x1b>";

// How long an ending or a stop may spend writing the restore to a terminal that takes nothing.
constexpr int restore_deadline_ms = 500;

// The bytes that give the terminal back, prepared in normal code for the signal paths.
struct RestoreBytes {
  char bytes[64];
  std::size_t size;
};

// A terminal whose modes are changed: its descriptor, the modes found, the modes of the run.
struct Tty {
  int fd = -1;
  termios found{};
  termios modes{};
};

// What the signal handlers work on: the one taken-over terminal of the process.
struct SignalState {
  volatile std::sig_atomic_t draw_fd = -1;  // where the screen and the restore bytes go
  volatile std::sig_atomic_t key_fd = -1;   // where keys are read; -1: keys are not read
  volatile std::sig_atomic_t taken = 0;     // taken over, not yet given back at the end
  volatile std::sig_atomic_t raw = 0;       // the run's modes in force
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t continued = 0;       // a repaint and the keypad mode are due
  volatile std::sig_atomic_t continue_count = 0;  // continues while taken, for a stop to see
  volatile std::sig_atomic_t line_open = 0;       // written as lines: not at a line's start
  std::atomic<int> cooked{0};        // bytes queued in the original modes, counted at a (re)take
  std::uint8_t stopped_keys[256]{};  // keys a stop took out of the terminal
  volatile std::sig_atomic_t stopped_count = 0;
  int wake_read = -1;
  int wake_write = -1;
  Tty ttys[2]{};  // the screen's terminal, and the key terminal when it is another one
  int tty_count = 0;
  RestoreBytes restore[2]{};
  std::atomic<int> active{0};
  struct sigaction previous[action_count] {};
  bool installed[action_count]{};
  bool exit_hook = false;
};
static_assert(std::atomic<int>::is_always_lock_free);

SignalState state;

void write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
    } else {
      return;
    }
  }
}

int elapsed_ms(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 +
                          (now.tv_nsec - start.tv_nsec) / 1000000);
}

// Writes without ever waiting long on the terminal: the descriptor is made non-blocking for
// the while, and what has not gone out within restore_deadline_ms is dropped. An ending also
// lets output suspended by XOFF flow again and, when the terminal takes nothing (it does not
// read: a stalled link, a stopped client), discards what is queued for it (the frame in
// flight) to make room. Async-signal-safe.
void write_bounded(int fd, const char* bytes, std::size_t count, bool ending) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  if (ending) tcflow(fd, TCOON);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  bool dropped = !ending;
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    if (!dropped) {
      tcflush(fd, TCOFLUSH);
      dropped = true;
      continue;
    }
    const int left = restore_deadline_ms - elapsed_ms(start);
    if (left <= 0) break;
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, left);
  }
  fcntl(fd, F_SETFL, flags);
}

void set_modes(bool run_modes) {
  for (int i = 0; i < state.tty_count; ++i) {
    const Tty& t = state.ttys[i];
    tcsetattr(t.fd, TCSANOW, run_modes ? &t.modes : &t.found);
  }
}

// The run's modes again (after a continue: the shell has had the terminal), and the count of
// what was typed meanwhile. Async-signal-safe.
void take_modes() {
  set_modes(true);
  state.raw = 1;
  int queued = 0;
  if (state.key_fd >= 0 && ioctl(state.key_fd, FIONREAD, &queued) == 0) state.cooked = queued;
}

// The signal paths' restore: the prepared bytes, written within the deadline, and the modes
// as found. Async-signal-safe.
void give_back_bounded(bool ending) {
  if (!state.raw) return;
  state.raw = 0;
  const RestoreBytes& r = state.restore[state.active.load()];
  write_bounded(state.draw_fd, r.bytes, r.size, ending);
  // An ending leaves the shell at the start of a line of its own.
  if (ending && state.line_open) write_bounded(state.draw_fd, "\r\n", 2, ending);
  set_modes(false);
}

sigset_t signal_set(bool endings_too) {
  sigset_t set;
  sigemptyset(&set);
  for (const SignalAction& a : actions)
    if (a.blockable && (endings_too || !a.ends)) sigaddset(&set, a.signal);
  return set;
}

// Holds signals back for a scope: all that may be (endings_too), so that no handler cuts into
// a change of the state; or only the stop, continue and resize, while the terminal is being
// written, so that a stop never lands inside an escape sequence while an ending still ends
// the process however long the terminal takes.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(bool endings_too = true) {
    const sigset_t set = signal_set(endings_too);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// The normal end's restore: the prepared bytes written out whole (an ending signal may still
// cut in, and then its handler does the restore), then the modes as found.
void give_back_at_end() {
  if (!state.raw) return;
  {
    SignalsBlocked stops(false);
    const RestoreBytes& r = state.restore[state.active.load()];
    write_all(state.draw_fd, r.bytes, r.size);
  }
  SignalsBlocked blocked;
  if (!state.raw) return;
  state.raw = 0;
  set_modes(false);
}

void wake() {
  const int saved = errno;
  if (state.wake_write >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(state.wake_write, &byte, 1);
  }
  errno = saved;
}

// Ends (or stops) the process with the signal's default action.
void default_action(int signal) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

void install(std::size_t i) {
  struct sigaction sa {};
  sa.sa_handler = actions[i].handler;
  // An ending runs alone: no second signal cuts into its restore.
  if (actions[i].ends)
    sa.sa_mask = signal_set(true);
  else
    sigemptyset(&sa.sa_mask);
  // An ending or a stop gives the terminal back even from the background: held back, SIGTTOU
  // does not stop it half-way (a continue in the background does stop, before raw mode).
  if (actions[i].ends || actions[i].handler == on_stop) sigaddset(&sa.sa_mask, SIGTTOU);
  // A continue interrupts a blocked read of the keys, so that keys a stop took out of the
  // terminal are handed on at once (the read may have begun just after the stop took them).
  sa.sa_flags = actions[i].handler == on_continue ? 0 : SA_RESTART;
  sigaction(actions[i].signal, &sa, nullptr);
}

void on_ending(int signal) {
  give_back_bounded(true);
  default_action(signal);
  _exit(128 + signal);  // only when the default action did not end the process
}

// Takes the keys typed and not yet read out of the raw terminal, before its original modes
// would make them a line for the shell. Async-signal-safe.
void keep_unread_keys() {
  int queued = 0;
  if (state.key_fd < 0 || !state.raw || ioctl(state.key_fd, FIONREAD, &queued) != 0) return;
  const std::size_t room =
      sizeof state.stopped_keys - static_cast<std::size_t>(state.stopped_count);
  const std::size_t wanted = std::min(static_cast<std::size_t>(queued), room);
  if (wanted == 0) return;
  const ssize_t n = read(state.key_fd, state.stopped_keys + state.stopped_count, wanted);
  if (n > 0) state.stopped_count = state.stopped_count + static_cast<int>(n);
}

// The run's modes again after the shell has had the terminal, and a full repaint (with the
// keypad mode) at the next chance. Async-signal-safe.
void resume() {
  take_modes();
  state.continued = 1;
  wake();
}

void on_stop(int signal) {
  const int saved = errno;
  keep_unread_keys();
  const bool gave_back = state.raw != 0;
  const std::sig_atomic_t continues = state.continue_count;
  give_back_bounded(false);
  default_action(signal);  // stops here until SIGCONT, whose handler takes the modes again
  // Back without a continue: the kernel discarded the stop, as it does in a process group
  // with no parent in another group of its session (the program leads its session, or runs
  // under a shell without job control). No SIGCONT will come: the run goes on at once in
  // its own modes, the screen drawn again over the restore.
  if (gave_back && state.continue_count == continues) resume();
  for (std::size_t i = 0; i < action_count; ++i)
    if (actions[i].signal == signal) install(i);
  errno = saved;
}

void on_resize(int) {
  state.resized = 1;
  wake();
}

void on_continue(int) {
  if (!state.taken) return;
  const int saved = errno;
  state.continue_count = state.continue_count + 1;
  resume();
  errno = saved;
}

void restore_at_exit() { give_back_at_end(); }

TerminalSize query_size(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    return {ws.ws_row, ws.ws_col};
  return {25, 80};  // size not known: as if the whole screen fits
}

void put_number(RestoreBytes& r, int value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) r.bytes[r.size++] = digits[--n];
}

void put(RestoreBytes& r, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(r.bytes + r.size, text, n);
  r.size += n;
}

int choose_screen(HandleKind input_kind, HandleKind output_kind) {
  if (output_kind == HandleKind::terminal) return 1;
  if (input_kind == HandleKind::terminal) return 0;
  return -1;
}

// A descriptor of the terminal's own, never one of the three standard ones: a closed
// standard handle stays closed rather than becoming the wake pipe or the terminal.
int above_standard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

bool same_terminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

bool writable(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// The key terminal's modes: raw, so that every key arrives as it is typed.
termios raw_modes(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// A terminal that only shows the screen: what drawing needs and nothing more. Its line
// editing and its signal keys stay, so Ctrl-C there interrupts as on any program.
termios screen_modes(termios t) {
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  return t;
}

}  // namespace

void detail::TerminalSink::write(const char* bytes, std::size_t count) {
  SignalsBlocked stops(false);
  write_all(fd_, bytes, count);
}

Terminal::Terminal(HandleKind input_kind, HandleKind output_kind)
    : Terminal(choose_screen(input_kind, output_kind), input_kind == HandleKind::terminal ? 0 : -1,
               terminal_is_dumb()) {}

Terminal::Terminal() : Terminal(handle_kind(0), handle_kind(1)) {}

Terminal::Terminal(int screen_fd, int key_fd, bool dumb)
    : screen_fd_(screen_fd), key_fd_(key_fd), dumb_(dumb), sink_(-1) {}

Terminal::~Terminal() {
  restore();
  if (owns_state_) {
    for (int* fd : {&state.wake_read, &state.wake_write}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    state.draw_fd = -1;
    state.key_fd = -1;
    state.tty_count = 0;
  }
  if (opened_fd_ >= 0) close(opened_fd_);
}

void Terminal::prepare_restore_bytes() {
  const int next = 1 - state.active.load();
  RestoreBytes& r = state.restore[next];
  r.size = 0;
  if (echo_) {  // nothing was changed but the modes
    state.active.store(next);
    return;
  }
  put(r, "\x1b[0m\x1b[?7h");
  if (keypad_) put(r, keypad_off);
  int row = 0;
  bool line_feed = false;
  if (renderer_ && renderer_->end_place(row, line_feed)) {
    put(r, "\x1b[");
    put_number(r, row + 1);
    put(r, ";1H");
    if (line_feed) put(r, "\n");
  }
  put(r, "\x1b[0 q\x1b[?25h");
  state.active.store(next);
}

bool Terminal::take_over() {
  if (!has_screen() || taken_over_) return true;
  if (state.draw_fd >= 0) return false;  // another terminal of this process has it

  const bool keys_here = key_fd_ >= 0 && same_terminal(key_fd_, screen_fd_);
  Tty ttys[2];
  int tty_count = 0;
  ttys[tty_count++].fd = screen_fd_;
  if (key_fd_ >= 0 && !keys_here) ttys[tty_count++].fd = key_fd_;
  for (int i = 0; i < tty_count; ++i) {
    if (tcgetattr(ttys[i].fd, &ttys[i].found) != 0) return false;
    const bool keys_read = ttys[i].fd == key_fd_ || (i == 0 && keys_here);
    ttys[i].modes = keys_read ? raw_modes(ttys[i].found) : screen_modes(ttys[i].found);
  }

  // The renderer (or, on a terminal that cannot place its cursor, the line echo) first: when
  // memory is short that fails before anything is changed.
  if (dumb_) {
    echo_.emplace(sink_, LocaleCharset::from_environment());
    echo_->set_width(query_size(screen_fd_).columns);
  } else {
    RenderOptions options = render_options_from_environment();
    options.charset = &LocaleCharset::from_environment();
    renderer_.emplace(sink_, options, query_size(screen_fd_));
  }

  // The screen is drawn through a writable handle: standard input opened read-only is
  // opened again by the terminal's name.
  int draw_fd = screen_fd_;
  if (!writable(screen_fd_)) {
    char name[256];
    if (ttyname_r(screen_fd_, name, sizeof name) != 0) return false;
    opened_fd_ = above_standard(open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (opened_fd_ < 0) return false;
    draw_fd = opened_fd_;
  }
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  wake[0] = above_standard(wake[0]);
  wake[1] = above_standard(wake[1]);
  if (wake[0] < 0 || wake[1] < 0) {
    for (int fd : wake)
      if (fd >= 0) close(fd);
    return false;
  }
  sink_.set_fd(draw_fd);
  // The keys are read where the screen is drawn: the keypad in application mode.
  keypad_ = keys_here && !dumb_;

  {
    SignalsBlocked blocked;
    owns_state_ = true;
    state.draw_fd = draw_fd;
    state.key_fd = key_fd_;
    state.wake_read = wake[0];
    state.wake_write = wake[1];
    for (int i = 0; i < tty_count; ++i) state.ttys[i] = ttys[i];
    state.tty_count = tty_count;
    state.resized = 0;
    state.continued = 0;
    state.line_open = 0;
    prepare_restore_bytes();

    for (std::size_t i = 0; i < action_count; ++i) {
      sigaction(actions[i].signal, nullptr, &state.previous[i]);
      state.installed[i] = !(actions[i].keep_if_ignored && state.previous[i].sa_handler == SIG_IGN);
      if (state.installed[i]) install(i);
    }
    if (!state.exit_hook) {
      std::atexit(restore_at_exit);
      state.exit_hook = true;
    }
    take_modes();
    state.taken = 1;
    taken_over_ = true;
  }
  if (keypad_) sink_.write(keypad_on, sizeof keypad_on - 1);
  return true;
}

void Terminal::restore() {
  if (!taken_over_) return;
  give_back_at_end();
  {
    SignalsBlocked blocked;
    state.taken = 0;
    for (std::size_t i = 0; i < action_count; ++i)
      if (state.installed[i]) sigaction(actions[i].signal, &state.previous[i], nullptr);
  }
  taken_over_ = false;
}

std::size_t Terminal::take_cooked_count() {
  return static_cast<std::size_t>(state.cooked.exchange(0));
}

std::size_t Terminal::take_stopped_keys(std::uint8_t* bytes, std::size_t room) {
  if (state.stopped_count == 0) return 0;
  SignalsBlocked stops(false);
  const std::size_t count = static_cast<std::size_t>(state.stopped_count);
  const std::size_t n = std::min(count, room);
  std::memcpy(bytes, state.stopped_keys, n);
  std::memmove(state.stopped_keys, state.stopped_keys + n, count - n);
  state.stopped_count = static_cast<int>(count - n);
  return n;
}

void Terminal::take_signal_events() {
  if (!taken_over_) return;
  char drain[64];
  while (read(state.wake_read, drain, sizeof drain) > 0) {
  }
  if (state.continued || state.resized) {
    // After a stop the terminal had its keypad in normal mode again.
    const bool continued = state.continued != 0;
    state.continued = 0;
    state.resized = 0;
    if (continued && keypad_) sink_.write(keypad_on, sizeof keypad_on - 1);
    if (renderer_) renderer_->resize(query_size(screen_fd_));
    if (echo_) echo_->set_width(query_size(screen_fd_).columns);
  }
}

void Terminal::present(const Video& video) {
  if (!taken_over_) return;
  take_signal_events();
  if (echo_) {
    echo_->present(video);
    state.line_open = echo_->line_open();
    return;
  }
  renderer_->present(video);
  prepare_restore_bytes();
}

void Terminal::bell() {
  if (!taken_over_) return;
  if (renderer_) renderer_->bell();
  if (echo_) echo_->bell();
}

int Terminal::wake_fd() const { return taken_over_ ? state.wake_read : -1; }

void Terminal::set_line_column(int column) {
  if (echo_) echo_->set_line_column(column);
}

void Terminal::after_block() {
  if (!echo_) return;
  echo_->take_back();
  state.line_open = echo_->line_open();
}

}  // namespace host
