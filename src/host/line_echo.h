// The screen for a terminal that cannot place its cursor (TERM=dumb): nothing of the video
// memory is drawn but the typing. The dialogue itself goes to standard output as lines, as
// with redirected output; while the program waits for a key, the row of the cursor (the line
// being typed) is shown after the prompt as plain characters, and taken back (backspaces,
// blanks, backspaces) once the wait ends, so that the line the dialogue writes at Enter
// takes its place. Only printable glyphs, BS, blanks and BEL are ever sent: no ESC byte.
#pragma once

#include "host/terminal_renderer.h"
#include "host/video.h"

namespace host {

// TERM is "dumb".
bool terminal_is_dumb();

class LineEcho final : public Presenter {
 public:
  // utf8: glyphs as UTF-8; otherwise the ASCII stand-ins.
  LineEcho(ByteSink& sink, bool utf8) : sink_(sink), utf8_(utf8) {}

  // Shows the cursor's row up to its last character (or the cursor, if further), the
  // terminal's cursor at the video cursor's column; what was shown before is taken back first.
  void present(const Video& video) override;
  void bell() override;
  // Takes back what present() showed: the terminal's cursor where the echo began.
  void take_back();

 private:
  void put(const char* text, std::size_t count);
  void put_repeated(char byte, int count);
  void write_frame();

  ByteSink& sink_;
  bool utf8_;
  int shown_ = 0;  // columns shown after the prompt
  int at_ = 0;     // the terminal's cursor, columns after the echo's start
  static constexpr std::size_t capacity = 80 * 3 + 3 * 80 + 16;
  char frame_[capacity];
  std::size_t frame_size_ = 0;
};

}  // namespace host
