// The screen for a terminal that cannot place its cursor (TERM=dumb): nothing of the video
// memory is drawn but the typing. The dialogue itself goes to standard output as lines, as
// with redirected output; while the program waits for a key, the row of the cursor (the line
// being typed) is shown after the prompt as plain characters, and taken back (backspaces,
// blanks, backspaces) once the wait ends, so that the line the dialogue writes at Enter
// takes its place. Only glyphs of the terminal's character set, BS, blanks and BEL are ever
// sent: no ESC byte, no other control.
//
// The echo never leaves the terminal's row, as a backspace does not go back over a wrap: it
// keeps to the columns from the prompt's end to the one before the last, and a line longer
// than that is scrolled within them, the part around the cursor in view (it moves only when
// the cursor would leave the view, and never leaves room unused while text is hidden to its
// left). The prompt's end is the column the dialogue's output stands at (set_line_column),
// counted from the line's start and wrapped at the terminal's width as the terminal wraps it.
#pragma once

#include "host/charset.h"
#include "host/terminal_renderer.h"
#include "host/video.h"

namespace host {

// TERM is "dumb".
bool terminal_is_dumb();

class LineEcho final : public Presenter {
 public:
  LineEcho(ByteSink& sink, const Charset& charset) : sink_(sink), charset_(charset) {}

  // Shows the cursor's row up to its last character (or the cursor, if further), the
  // terminal's cursor at the video cursor's column; what was shown before is taken back first.
  void present(const Video& video) override;
  void bell() override;
  // Takes back what present() showed: the terminal's cursor where the echo began.
  void take_back();

  // The terminal's width in columns (80 until told).
  void set_width(int columns) { width_ = columns; }
  // The column the terminal's cursor stands at before the echo, counted from the start of
  // the line (the terminal wraps it at the width).
  void set_line_column(int column) { line_column_ = column; }
  // The terminal's line is not empty or its cursor not at the start (the dialogue's line or
  // the echo).
  bool line_open() const { return line_column_ != 0 || shown_ != 0 || at_ != 0; }

 private:
  void put(const char* text, std::size_t count);
  void put_repeated(char byte, int count);
  void write_frame();

  ByteSink& sink_;
  const Charset& charset_;
  int width_ = 80;
  int line_column_ = 0;
  int offset_ = 0;  // the first column of the row in view
  int shown_ = 0;   // columns shown after the prompt
  int at_ = 0;      // the terminal's cursor, columns after the echo's start
  static constexpr std::size_t capacity = 80 * Charset::max_character_bytes + 3 * 80 + 16;
  char frame_[capacity];
  std::size_t frame_size_ = 0;
};

}  // namespace host
