// The screen on the Windows console: which console buffer shows it, taking the console over,
// and giving it back.
//
// The screen is drawn on standard output when it is the console (GetConsoleMode succeeds),
// else on the console's active buffer (CONOUT$) when standard input is the console (the typing
// must be seen), else nowhere: then nothing is drawn, bells are dropped, and every operation
// here does nothing (the in-memory screen alone).
//
// take_over() switches the output's virtual-terminal processing on, so the terminal renderer
// draws the screen (terminal_renderer.h lists its sequences); its bytes are written as UTF-16
// with WriteConsoleW, so the PC glyphs show whatever the console's code page is (the code page
// is never changed). A console that refuses the mode (older than Windows 10 1607) makes
// take_over() fail with nothing changed. When keys are read (standard input is the console),
// its input mode loses processed input, line input, echo, mouse input and virtual-terminal
// input and gains window input: Ctrl-C and Ctrl-S arrive as keys, and a change of the
// window's size as an event. The size is the visible window (not the scroll-back buffer),
// asked before every present; a smaller window shows the part of the screen the renderer's
// view rules choose. A control handler takes Ctrl-Break (the keystroke 0000h while keys are
// read); every other control event (Ctrl-C or Ctrl-Break from another program while keys are
// not read, the window closed, log-off, shut-down) gives the console back and ends the process
// with STATUS_CONTROL_C_EXIT, as the console's own handling ends a program.
//
// restore() gives everything back: SGR reset (CSI 0 m), autowrap on (CSI ? 7 h), the cursor at
// column 1 below the last screen's text (as TerminalRenderer::end_place places it), the
// console's default cursor shape (CSI 0 SP q), the cursor shown (CSI ? 25 h); then the input
// and output modes, the cursor's size and visibility and the text attribute as found. It is
// idempotent and may be called from the control handler's thread; the destructor calls it too.
// One ConsoleScreen may be taken over at a time in a process.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "host/terminal_renderer.h"
#include "host/video.h"
#include "host/windows/console_keys.h"
#include "host/windows/standard_handles.h"

namespace host::windows {

namespace detail {
// Writes the renderer's bytes (UTF-8 and ASCII escape sequences) to a console buffer as
// UTF-16, under the lock that keeps a frame and the restore apart.
class ConsoleSink final : public ByteSink {
 public:
  explicit ConsoleSink(void* output) : output_(output) {}
  void write(const char* bytes, std::size_t count) override;

 private:
  void* output_;
  std::wstring wide_;  // the frame as UTF-16, kept for the next frame
};
}  // namespace detail

class ConsoleScreen final : public Presenter, public ConsoleEvents {
 public:
  // input, output: the standard handles; input_console, output_console: whether each one
  // is the console.
  ConsoleScreen(void* input, void* output, bool input_console, bool output_console);
  ~ConsoleScreen() override;
  ConsoleScreen(const ConsoleScreen&) = delete;
  ConsoleScreen& operator=(const ConsoleScreen&) = delete;

  bool has_screen() const { return screen_ != nullptr; }
  // Keys are read from the console: standard input is the console.
  bool keys_read() const { return key_input_ != nullptr; }
  void* key_input() const { return key_input_; }

  // The console's modes and the control handler. Does nothing without a screen, or when done
  // before. False when it cannot be done (virtual-terminal processing refused, a mode that
  // cannot be read): then nothing is changed.
  bool take_over();
  // Everything back as found; idempotent.
  void restore();

  // The video memory that before_block presents, and the redirected output it writes out
  // before a block (may be null).
  void attach(const Video& video, StandardHandles* handles = nullptr);

  // Presenter: repaints everything after a change of the window's size.
  void present(const Video& video) override;
  void bell() override;

  // ConsoleEvents.
  void before_block() override;
  void* break_event() const override;
  int take_breaks() override;
  void window_changed() override;

  const TerminalRenderer* renderer() const { return renderer_ ? &*renderer_ : nullptr; }

 private:
  void prepare_restore();

  void* screen_ = nullptr;     // the console buffer drawn on; null: no screen
  void* key_input_ = nullptr;  // the console input keys are read from; null: none
  void* opened_ = nullptr;     // CONOUT$ opened for the screen; null: none
  detail::ConsoleSink sink_;
  std::optional<TerminalRenderer> renderer_;
  const Video* video_ = nullptr;
  StandardHandles* handles_ = nullptr;
  bool taken_over_ = false;
  bool window_changed_ = false;
};

}  // namespace host::windows
