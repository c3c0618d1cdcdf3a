// The user's terminal: which one is the screen, taking it over, and giving it back.
//
// The screen's terminal is standard output when it is a terminal, else standard input when
// it is one (the typing must be seen), else there is none: then nothing is drawn, bells are
// dropped, and every operation here does nothing (the in-memory screen alone).
//
// take_over() puts the terminal in raw mode (no ICANON, ECHO, ISIG, IXON, ICRNL, INLCR,
// IGNCR, ISTRIP, BRKINT, IEXTEN, OPOST; 8-bit characters; VMIN 1, VTIME 0), so Ctrl-C,
// Ctrl-Z, Ctrl-S and Ctrl-Q arrive as keys, and installs the signal handling:
//   SIGTERM, SIGHUP, SIGINT, SIGQUIT  restore, then end the process with that signal
//   SIGTSTP                           restore, stop; after SIGCONT raw mode again and a full
//                                     repaint at the next chance
//   SIGCONT, SIGWINCH                 a full repaint (at the new size) at the next chance
//   SIGSEGV, SIGBUS, SIGFPE, SIGABRT  best-effort restore, then the default action
// Handlers only set flags, write to the wake pipe, and write the prepared restore bytes and
// the saved terminal modes: they never draw. Frames are written with these signals blocked,
// so a restore never lands inside an escape sequence.
//
// restore() gives everything back: SGR reset (CSI 0 m), autowrap on (CSI ? 7 h), the cursor
// at column 1 below the last screen's text (CSI r ; 1 H once anything was drawn, and a line
// feed where that is past the last row: see TerminalRenderer::end_place), the terminal's
// default cursor shape (CSI 0 SP q), the cursor shown (CSI ? 25 h), and the terminal modes as
// found. It is idempotent and may be called from any ending; the destructor and process exit
// call it too.
//
// The screen is drawn by a TerminalRenderer (see there for the drawing sequences); on a
// terminal that cannot place its cursor (TERM=dumb) a LineEcho shows only the typing, the
// attached standard output is written as lines (as when redirected), and nothing is sent at
// the restore but the modes. One Terminal may be taken over at a time in a process.
#pragma once

#include <optional>

#include "host/key_source.h"
#include "host/line_echo.h"
#include "host/standard_handles.h"
#include "host/terminal_events.h"
#include "host/terminal_renderer.h"
#include "host/video.h"

namespace host {

namespace detail {
// Writes a frame to the terminal's descriptor with the terminal's signals blocked; retries
// interrupted and partial writes; errors (a hung-up terminal) drop the rest.
class TerminalSink final : public ByteSink {
 public:
  explicit TerminalSink(int fd) : fd_(fd) {}
  void write(const char* bytes, std::size_t count) override;

 private:
  int fd_;
};
}  // namespace detail

class Terminal final : public Presenter, public TerminalEvents {
 public:
  // Chooses the screen's terminal from standard output and standard input, and from TERM
  // whether it can be drawn on.
  Terminal();
  // For tests: screen_fd is the screen's terminal (-1: none), key_fd where keys are read;
  // dumb: the terminal cannot place its cursor.
  Terminal(int screen_fd, int key_fd, bool dumb = false);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool has_screen() const { return screen_fd_ >= 0; }
  // The descriptor of the screen's terminal; -1 when there is none.
  int screen_fd() const { return screen_fd_; }
  // The descriptor the terminal's keys are read from: standard input when it is a terminal
  // (whichever handle is the screen); -1 when standard input is redirected.
  int key_fd() const { return key_fd_; }

  // Raw mode and the signal handling. Does nothing without a screen, or when done before.
  void take_over();
  // Everything back as found; idempotent. After it, the terminal is not taken over again.
  void restore();

  // The video memory that before_block presents, and the redirected output it flushes
  // before a block (may be null).
  void attach(const Video& video, StandardHandles* handles = nullptr);

  // Presenter: repaints first where a resize or continue asked for it.
  void present(const Video& video) override;
  void bell() override;

  // TerminalEvents.
  int wake_fd() const override;
  void before_block() override;
  void after_block() override;

  // The renderer, for figures and tests; null without a screen.
  const TerminalRenderer* renderer() const { return renderer_ ? &*renderer_ : nullptr; }

 private:
  void settle();
  void prepare_restore_bytes();

  int screen_fd_ = -1;
  int key_fd_ = -1;
  detail::TerminalSink sink_;
  std::optional<TerminalRenderer> renderer_;
  std::optional<LineEcho> echo_;
  const Video* video_ = nullptr;
  StandardHandles* handles_ = nullptr;
  bool taken_over_ = false;
};

}  // namespace host
