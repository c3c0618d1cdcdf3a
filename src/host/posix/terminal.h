// The user's terminal: which one is the screen, taking it over, and giving it back.
//
// The screen's terminal is standard output when it is a terminal, else standard input when
// it is one (the typing must be seen), else there is none: then nothing is drawn, bells are
// dropped, and every operation here does nothing (the in-memory screen alone).
//
// take_over() sets the terminals up. The key terminal (standard input, when it is a terminal)
// goes into raw mode (no ICANON, ECHO, ISIG, IXON, ICRNL, INLCR, IGNCR, ISTRIP, BRKINT,
// IEXTEN, OPOST; 8-bit characters; VMIN 1, VTIME 0), so Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q
// arrive as keys. A screen's terminal whose keys are not read (`producer | mtxsolve`, or
// standard output on a second terminal) gets only what drawing needs, no ECHO and no OPOST:
// its line editing and signal keys stay, so Ctrl-C there interrupts. When standard input is
// a terminal opened read-only, the screen is drawn through a handle opened by its name. When
// the keys are read where the screen is drawn, its keypad goes into application mode
// (CSI ? 1 h, ESC =), in which every common terminal sends its editing keys in the forms the
// key decoder knows. Then the signal handling:
//   every signal whose default action ends the process and that can be caught (TERM, HUP,
//   INT, QUIT, ALRM, USR1, USR2, VTALRM, PROF, XCPU, XFSZ, IO, PWR, STKFLT, SYS, TRAP, ILL;
//   best effort SEGV, BUS, FPE, ABRT): restore, then end the process with that signal; one
//   that the parent set to be ignored stays ignored
//   SIGTSTP      the keys typed and not yet read taken out of the terminal (the shell would
//                read them; take_stopped_keys hands them on), restore, stop; a stop that the
//                kernel discards (an orphaned process group: the program leads its session,
//                or runs under a shell without job control) comes back with no SIGCONT, and
//                the run goes on at once as after a continue
//   SIGCONT      the run's modes again, the keypad mode and a full repaint at the next
//                chance; the bytes typed meanwhile are counted (take_cooked_count)
//   SIGWINCH     a full repaint (at the new size) at the next chance
// Handlers only set flags, write to the wake pipe, set the terminal modes and write the
// prepared restore bytes: they never draw. Frames are written with the stop, continue and
// resize held back, so a stop never lands inside an escape sequence; an ending is never held
// back. No ending waits on the terminal: when it does not read (a stalled link, XOFF), the
// handler drops the frame in flight and writes the restore without waiting more than about
// half a second; the modes are set at once, never after draining the output.
//
// restore() gives everything back: SGR reset (CSI 0 m), autowrap on (CSI ? 7 h), the keypad
// in normal mode where it was set (CSI ? 1 l, ESC >), the cursor at column 1 below the last
// screen's text (CSI r ; 1 H once anything was drawn, and a line feed where that is past the
// last row: see TerminalRenderer::end_place), the terminal's default cursor shape
// (CSI 0 SP q), the cursor shown (CSI ? 25 h), and the modes of every terminal changed as
// found. It is idempotent and may be called from any ending; the destructor and process
// exit call it too.
//
// The screen is drawn by a TerminalRenderer (see there for the drawing sequences), made at
// the take-over; nothing is drawn before it or after the restore. On a terminal that cannot
// place its cursor (TERM=dumb) a LineEcho shows only the typing, from the column the
// dialogue's output left (set_line_column), standard output is to be written as lines (as
// when redirected: see lines_only), and nothing is sent at the restore but the modes, and at
// an ending signal a line end (CR LF) where the terminal's line is open, so that the shell
// goes on at the start of a line. The descriptors the take-over opens are never the standard
// ones (a closed standard handle stays closed). One Terminal may be taken over at a time in
// a process.
//
// The terminal is the video's presenter and knows nothing else of the run: it draws the video
// memory that present() is given, and a ScreenRefresh brings it up to date before each wait
// (see screen_refresh.h for the whole flow).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/line_echo.h"
#include "host/posix/handle_kind.h"
#include "host/posix/locale_charset.h"
#include "host/terminal_renderer.h"
#include "host/video.h"

namespace host {

namespace detail {
// Writes a frame to the terminal's descriptor with the stop, continue and resize held back;
// retries interrupted and partial writes; errors (a hung-up terminal) drop the rest.
class TerminalSink final : public ByteSink {
 public:
  explicit TerminalSink(int fd) : fd_(fd) {}
  void set_fd(int fd) { fd_ = fd; }
  void write(const char* bytes, std::size_t count) override;

 private:
  int fd_;
};
}  // namespace detail

class Terminal final : public Presenter {
 public:
  // Chooses the screen's terminal from the kinds of standard input and output (handle_kind),
  // and from TERM whether it can be drawn on; without them, asks the kinds itself.
  Terminal(HandleKind input_kind, HandleKind output_kind);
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
  // The screen's terminal cannot place its cursor: standard output, when it is this
  // terminal, is to be written as lines (StandardHandles::write_as_lines).
  bool lines_only() const { return dumb_ && has_screen(); }

  // The terminals' modes and the signal handling. Does nothing without a screen, or when
  // done before. False when it cannot be done (a terminal's modes cannot be read, no
  // descriptor for the wake pipe or the screen's handle): then nothing is changed. The
  // renderer is made first, so a failing allocation leaves the terminals as found.
  bool take_over();
  // Everything back as found; idempotent. After it, the terminal is not taken over again.
  void restore();

  // Presenter: drains the wake pipe and repaints first where a resize or continue asked for
  // it.
  void present(const Video& video) override;
  void bell() override;

  // What a wait for its keys needs of the terminal (see TerminalEvents, which ScreenRefresh
  // implements with these): the wake pipe's reading end (-1 before the take-over and after
  // the restore), the line echo taken back after a wait, and the keys typed in the original
  // modes or before a stop.
  int wake_fd() const;
  void after_block();
  // Where the dialogue's output left the terminal written as lines (Handles::line_column),
  // for the line echo to start there.
  void set_line_column(int column);
  std::size_t take_cooked_count();
  std::size_t take_stopped_keys(std::uint8_t* bytes, std::size_t room);

  // The renderer, for figures and tests; null before the take-over and without a screen.
  const TerminalRenderer* renderer() const { return renderer_ ? &*renderer_ : nullptr; }

 private:
  // What the signal handlers left: empties the wake pipe, and after a resize or a continue
  // gives the renderer the terminal's size.
  void take_signal_events();
  void prepare_restore_bytes();

  int screen_fd_ = -1;
  int key_fd_ = -1;
  bool dumb_ = false;    // the terminal cannot place its cursor: a LineEcho instead of a renderer
  bool keypad_ = false;  // the keypad in application mode: the keys are read where it is drawn
  detail::TerminalSink sink_;
  std::optional<TerminalRenderer> renderer_;
  std::optional<LineEcho> echo_;
  bool taken_over_ = false;
  bool owns_state_ = false;  // the signal handlers' state was set up by this terminal
  int opened_fd_ = -1;       // the screen's handle opened by name; -1: none
};

}  // namespace host
