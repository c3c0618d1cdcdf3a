// The screen on the Windows console: which console buffer shows it, taking the console over,
// and giving it back.
//
// The screen is drawn on standard output when it is the console (GetConsoleMode succeeds),
// else on the console's active buffer (CONOUT$) when standard input is the console (the typing
// must be seen), else nowhere: then nothing is drawn, bells are dropped, and every operation
// here does nothing (the in-memory screen alone).
//
// take_over() sets the console up. The screen is drawn by the terminal renderer (its frames
// are diffs, its view rules those of a small terminal), whose bytes the console sink carries
// out with the console's own calls (see detail::ConsoleSink), so the PC glyphs show as UTF-16
// whatever the console's code page is (the code page is never changed), on every console
// (conhost, Windows Terminal, Wine's). The output mode loses wrapping at the end of a line, so
// writing the last column never scrolls. When keys are read (standard input is the console),
// the input mode loses processed input, line input, echo, mouse input and virtual-terminal
// input and gains window input: Ctrl-C and Ctrl-S arrive as keys, and a change of the window's
// size as an event. The size is the visible window (not the scroll-back buffer), asked before
// every present; a smaller window shows the part of the screen the renderer's view rules
// choose. A control handler takes Ctrl-Break while keys are read, as the keystroke 0000h, and
// Ctrl-C as 2E03h where the console signals it (Wine's does, processed input or not); every
// other control event (Ctrl-C or Ctrl-Break while keys are not read, the window closed,
// log-off, shut-down) gives the console back and ends the process with STATUS_CONTROL_C_EXIT,
// as the console's own handling ends a program. A fault, an abort and exit() give it back too.
//
// restore() gives everything back: the cursor at column 1 below the last screen's text (as
// TerminalRenderer::end_place places it, with a line feed where that is past the last row),
// then the input and output modes, the cursor's size, shape and visibility and the text
// attribute as found. It is idempotent and may be called from the control handler's thread;
// the destructor calls it too. One ConsoleScreen may be taken over at a time in a process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/terminal_renderer.h"
#include "host/video.h"

namespace host::windows {

namespace detail {
// Carries out the renderer's bytes (UTF-8 and the sequences terminal_renderer.h lists) with
// the console's own calls, under the lock that keeps a frame and the restore apart: text as
// UTF-16 through WriteConsoleW at the cursor, absolute and forward moves inside the visible
// window through SetConsoleCursorPosition, the colours of SGR as the text attribute (ANSI's
// colour order turned into the PC's, which the console's attribute is; 0 the attribute found;
// bold as intensity; blink it cannot show), the clear as blanks over the window, the cursor's
// visibility and shape through its cursor information (the insert shape a block, the normal
// shape the size found). A console that hands the sequences on to a terminal of its own, as
// Wine's does, would count their characters as columns; these calls it draws right.
class ConsoleSink final : public ByteSink {
 public:
  explicit ConsoleSink(void* output) : output_(output) {}
  void write(const char* bytes, std::size_t count) override;
  // The console's attribute now (at the take-over: the one found).
  void set_attribute(std::uint16_t attribute) { attribute_ = attribute; }

 private:
  // Writes the text gathered and empties it.
  void send();
  void move_cursor();
  void set_cursor(bool visible, unsigned long size);
  void clear_window();

  void* output_;
  std::uint16_t attribute_ = 0x07;
  int top_ = 0;  // the visible window in the buffer, inclusive
  int left_ = 0;
  int bottom_ = 24;
  int right_ = 79;
  int row_ = 0;  // the cursor, 0-based in the window
  int column_ = 0;
  std::string text_;   // text for the console at the cursor, UTF-8
  std::wstring wide_;  // the same as UTF-16
};
}  // namespace detail

class ConsoleScreen final : public Presenter {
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
  // before. False when it cannot be done (a mode or the cursor that cannot be read or set, keys
  // to read with no screen buffer to show them): then nothing is changed.
  bool take_over();
  // Everything back as found; idempotent.
  void restore();

  // Presenter: repaints everything after a change of the window's size.
  void present(const Video& video) override;
  void bell() override;

  // For the key waits (see ConsoleEvents): the event signalled while the control handler holds
  // keys, those keys, and the window's size having changed (the next present repaints).
  void* key_event() const;
  std::size_t take_control_keys(std::uint16_t* words, std::size_t room);
  void window_changed();

  const TerminalRenderer* renderer() const { return renderer_ ? &*renderer_ : nullptr; }

 private:
  void prepare_restore();

  void* screen_ = nullptr;     // the console buffer drawn on; null: no screen
  void* key_input_ = nullptr;  // the console input keys are read from; null: none
  void* opened_ = nullptr;     // CONOUT$ opened for the screen; null: none
  detail::ConsoleSink sink_;
  std::optional<TerminalRenderer> renderer_;
  bool taken_over_ = false;
  bool window_changed_ = false;
};

}  // namespace host::windows
