/*
 * Puts a terminal into raw mode, draws on it through a renderer or a line echo, and gives it back
 * at a normal end, at exit or on a signal. Handlers take no object, so take_over() leaves what
 * they need in one static state: the descriptor, the modes as found and the prepared restore
 * bytes. Handlers set flags there and write to a wake pipe; settle(), run in normal code, drains
 * the pipe and acts on the flags. The ways back share give_back_now(), which acts only while the
 * raw flag is set.
 */
#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// A row's index in the table also selects its entry in state.previous and state.installed.
struct SignalAction {
  int signal;
  void (*handler)(int);
  bool keep_if_ignored;  // an ending that the parent chose to ignore stays ignored
  bool asynchronous;     // blocked while a frame or the restore is written (faults are not)
};

void on_ending(int signal);
void on_stop(int signal);
void on_resize(int signal);
void on_continue(int signal);

// clang-format off
constexpr SignalAction actions[] = {
    {SIGTERM, on_ending, true, true},     {SIGHUP, on_ending, true, true},
    {SIGINT, on_ending, true, true},      {SIGQUIT, on_ending, true, true},
    {SIGTSTP, on_stop, true, true},       {SIGCONT, on_continue, false, true},
    {SIGWINCH, on_resize, false, true},   {SIGSEGV, on_ending, false, false},
    {SIGBUS, on_ending, false, false},    {SIGFPE, on_ending, false, false},
    {SIGABRT, on_ending, false, false},
};
// clang-format on
constexpr std::size_t action_count = sizeof actions / sizeof actions[0];

// The bytes that give the terminal back, prepared in normal code for the signal paths.
struct RestoreBytes {
  // The longest content is 36 bytes: 9 for colours and autowrap, up to 16 for a cursor move with a
  // ten-digit row and a line feed, 11 for cursor shape and visibility. The put functions check no
  // bounds, so anything added must still fit.
  char bytes[64];
  std::size_t size;
};

// What the signal handlers work on: the one taken-over terminal of the process.
struct SignalState {
  // Stays set after restore() until the destructor clears it, which is what refuses a second
  // take-over in between.
  volatile std::sig_atomic_t fd = -1;
  volatile std::sig_atomic_t raw = 0;        // raw mode in force
  volatile std::sig_atomic_t ended = 0;      // the final restore is done
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t continued = 0;
  int wake_read = -1;
  int wake_write = -1;
  termios found{};
  termios raw_modes{};
  RestoreBytes restore[2]{};
  std::atomic<int> active{0};
  struct sigaction previous[action_count]{};
  bool installed[action_count]{};
  bool exit_hook = false;
};
// A handler loads active; an atomic built on a lock could deadlock if the signal interrupted the
// lock's holder.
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
      // A non-blocking descriptor with no room: wait until it can take more, so an escape sequence
      // is not cut off.
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
    } else {
      return;
    }
  }
}

// Async-signal-safe: the prepared restore bytes and the modes as found.
void give_back_now() {
  if (!state.raw) return;
  // Cleared before the writing, so a nested or later call finds nothing to do.
  state.raw = 0;
  const RestoreBytes& r = state.restore[state.active.load()];
  write_all(state.fd, r.bytes, r.size);
  // The modes change only after the restore bytes have drained, so those bytes still go out
  // without output processing.
  tcsetattr(state.fd, TCSADRAIN, &state.found);
}

sigset_t handled_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const SignalAction& a : actions)
    if (a.asynchronous) sigaddset(&set, a.signal);
  return set;
}

// Blocks the asynchronous signals for a scope, so a handler never interrupts a frame or a
// restore half-way.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    const sigset_t set = handled_signals();
    // The old mask is kept and put back instead of unblocking the set, so signals the caller had
    // already blocked stay blocked.
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

void wake() {
  const int saved = errno;
  if (state.wake_write >= 0) {
    const char byte = 1;
    // The pipe is non-blocking: when it is full the byte is dropped, which loses nothing because
    // the reading end is already readable.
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
  // Inside its own handler a signal is blocked, so without this the raised one would stay pending
  // until the handler returned.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

void install(std::size_t i) {
  struct sigaction sa {};
  sa.sa_handler = actions[i].handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(actions[i].signal, &sa, nullptr);
}

void on_ending(int signal) {
  give_back_now();
  default_action(signal);
  _exit(128 + signal);  // only when the default action did not end the process
}

void on_stop(int signal) {
  const int saved = errno;
  // Read first, because give_back_now() clears the flag.
  const bool was_raw = state.raw != 0;
  give_back_now();
  default_action(signal);  // stops here until SIGCONT
  // default_action() left SIG_DFL in place; without this the next stop would skip the restore.
  for (std::size_t i = 0; i < action_count; ++i)
    if (actions[i].signal == signal) install(i);
  // Raw mode is not set here but in settle(), which the flag and the wake byte bring about.
  if (was_raw && !state.ended) {
    state.continued = 1;
    wake();
  }
  errno = saved;
}

void on_resize(int) {
  state.resized = 1;
  wake();
}

void on_continue(int) {
  state.continued = 1;
  wake();
}

void restore_at_exit() {
  // Covers exit() called while the terminal is still taken over; after restore() the raw flag is 0
  // and nothing is written.
  SignalsBlocked blocked;
  give_back_now();
}

TerminalSize query_size(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    return {ws.ws_row, ws.ws_col};
  return {25, 80};  // size not known: as if the whole screen fits
}

void put_number(RestoreBytes& r, int value) {
  char digits[12];
  int n = 0;
  // Digits come out lowest first and are copied backwards: 25 gives '5', '2', then "25". The do
  // loop makes 0 a digit too; the value must not be negative.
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

int choose_screen() {
  // With output redirected to a file and input typed, the result is 0; with input piped in and
  // output on the terminal, it is 1.
  if (isatty(1) == 1) return 1;
  if (isatty(0) == 1) return 0;
  return -1;
}

}  // namespace

void detail::TerminalSink::write(const char* bytes, std::size_t count) {
  SignalsBlocked blocked;
  write_all(fd_, bytes, count);
}

Terminal::Terminal() : Terminal(choose_screen(), isatty(0) == 1 ? 0 : -1, terminal_is_dumb()) {}

Terminal::Terminal(int screen_fd, int key_fd, bool dumb)
    : screen_fd_(screen_fd), key_fd_(key_fd), sink_(screen_fd) {
  // With a screen exactly one of echo_ and renderer_ is made, without one neither; present() and
  // bell() choose by that.
  if (screen_fd_ < 0) return;
  if (dumb) {
    echo_.emplace(sink_, render_options_from_environment().utf8);
  } else {
    renderer_.emplace(sink_, render_options_from_environment(), query_size(screen_fd_));
  }
}

Terminal::~Terminal() {
  // Must come before the pipe is closed: it removes the handlers that write to it.
  restore();
  if (state.fd == screen_fd_ && screen_fd_ >= 0) {
    for (int* fd : {&state.wake_read, &state.wake_write}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    state.fd = -1;
  }
}

void Terminal::prepare_restore_bytes() {
  // Builds in the buffer not in use and switches the index at the end, so a handler arriving
  // midway still finds a complete sequence.
  const int next = 1 - state.active.load();
  RestoreBytes& r = state.restore[next];
  r.size = 0;
  if (echo_) {  // nothing was changed but the modes
    state.active.store(next);
    return;
  }
  put(r, "\x1b[0m\x1b[?7h");
  int row = 0;
  bool line_feed = false;
  if (renderer_ && renderer_->end_place(row, line_feed)) {
    put(r, "\x1b[");
    // end_place gives a row counted from 0, the sequence counts from 1: row 24 is sent as 25.
    put_number(r, row + 1);
    put(r, ";1H");
    if (line_feed) put(r, "\n");
  }
  put(r, "\x1b[0 q\x1b[?25h");
  state.active.store(next);
}

void Terminal::take_over() {
  if (!has_screen() || taken_over_ || state.fd >= 0) return;
  termios found{};
  if (tcgetattr(screen_fd_, &found) != 0) return;
  int wake[2];
  if (pipe(wake) != 0) return;
  for (int fd : wake) {
    // Non-blocking at both ends: a handler must not hang on a full pipe, and the drain loop in
    // settle() ends when the pipe is empty.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }

  SignalsBlocked blocked;
  state.fd = screen_fd_;
  state.wake_read = wake[0];
  state.wake_write = wake[1];
  state.found = found;
  state.ended = 0;
  state.resized = 0;
  state.continued = 0;
  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  state.raw_modes = raw;
  // Ready before the handlers go in and raw mode starts, so an ending signal has bytes to send
  // even if no frame was drawn.
  prepare_restore_bytes();

  for (std::size_t i = 0; i < action_count; ++i) {
    sigaction(actions[i].signal, nullptr, &state.previous[i]);
    // Under nohup, for example, SIGHUP arrives ignored and stays so; restore() then skips that row
    // as well.
    state.installed[i] = !(actions[i].keep_if_ignored && state.previous[i].sa_handler == SIG_IGN);
    if (state.installed[i]) install(i);
  }
  if (!state.exit_hook) {
    std::atexit(restore_at_exit);
    state.exit_hook = true;
  }
  tcsetattr(screen_fd_, TCSADRAIN, &state.raw_modes);
  state.raw = 1;
  taken_over_ = true;
}

void Terminal::restore() {
  if (!taken_over_) return;
  {
    SignalsBlocked blocked;
    give_back_now();
    // Keeps settle() and a returning on_stop() from bringing raw mode back.
    state.ended = 1;
    for (std::size_t i = 0; i < action_count; ++i)
      if (state.installed[i]) sigaction(actions[i].signal, &state.previous[i], nullptr);
  }
  taken_over_ = false;
}

void Terminal::attach(const Video& video, StandardHandles* handles) {
  video_ = &video;
  handles_ = handles;
  if (echo_ && handles_ != nullptr) handles_->write_as_lines();
}

void Terminal::settle() {
  if (!taken_over_) return;
  char drain[64];
  // Drained before the flags are read: a signal arriving later leaves a new byte, so the next wait
  // still wakes.
  while (read(state.wake_read, drain, sizeof drain) > 0) {
  }
  if (state.continued) {
    // Cleared before the work, so a continue that arrives during it is handled next time.
    state.continued = 0;
    {
      // No stop may fall between setting the modes and the flag, or its handler would leave the
      // terminal raw.
      SignalsBlocked blocked;
      if (!state.ended) {
        tcsetattr(screen_fd_, TCSADRAIN, &state.raw_modes);
        state.raw = 1;
      }
    }
    if (renderer_) renderer_->resize(query_size(screen_fd_));
  }
  if (state.resized) {
    state.resized = 0;
    if (renderer_) renderer_->resize(query_size(screen_fd_));
  }
}

void Terminal::present(const Video& video) {
  if (echo_) {
    settle();
    echo_->present(video);
    return;
  }
  if (!renderer_) return;
  settle();
  renderer_->present(video);
  // The frame may have moved the end of the text, and with it the row where the cursor is left.
  if (taken_over_) prepare_restore_bytes();
}

void Terminal::bell() {
  if (renderer_) renderer_->bell();
  if (echo_) echo_->bell();
}

int Terminal::wake_fd() const { return taken_over_ ? state.wake_read : -1; }

void Terminal::before_block() {
  if (handles_ != nullptr) handles_->flush();
  if (video_ != nullptr) {
    present(*video_);
  } else if (renderer_) {
    settle();
  }
}

void Terminal::after_block() {
  if (echo_) echo_->take_back();
}

}  // namespace host
