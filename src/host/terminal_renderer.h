// Shows the video memory on a terminal that understands the common ANSI/VT sequences.
//
// The renderer keeps a shadow of what the terminal shows. present() compares the visible
// page with the shadow and composes one buffer with only the changed cells (absolute or
// forward cursor moves only where a changed cell does not follow the last one written, an
// SGR only where the attribute changes), then writes that buffer to the sink in one call.
// The screen is drawn at the terminal's top-left on the main screen (never the alternate
// screen, so the last dialogue stays visible after the end). A terminal smaller than the
// screen shows the part of it that holds the cursor (or, while the cursor is hidden, the row
// last written): the top-left part whenever that shows it, else the part shown before while
// that still shows it, else the part that has it on its bottom row (and, past the right edge,
// in its middle column). The part shown never reaches past the screen's last row or column,
// also after the terminal grew. The first present, the first one after resize() or
// invalidate(), and one that shows another part repaint everything.
//
// Cell contents always go through the glyphs of the terminal's character set (see
// Charset: UTF-8, the locale's own set, ASCII stand-ins where it lacks a glyph): no
// byte of a cell is ever sent as it is.
//
// Attribute to SGR: PC colour order (black, blue, green, cyan, red, magenta, brown, light
// grey) maps to ANSI colours 0, 4, 2, 6, 1, 5, 3, 7; foreground 0-7 is 30-37, 8-15 is 90-97;
// background 0-7 is 40-47; bit 7 (blink) is SGR 5. With truecolor the exact VGA palette is
// sent as 24-bit colours (38;2;r;g;b and 48;2;r;g;b) instead. Without colour (NO_COLOR) no
// colour parameter is sent: intensity (foreground 8-15) is bold, SGR 1 / 22, and blink 5 / 25.
//
// Every escape sequence the renderer emits (ESC is 1Bh, CSI is ESC [):
//   CSI ? 25 l          hide the cursor (during a full repaint; a hidden cursor shape)
//   CSI ? 25 h          show the cursor
//   CSI ? 7 l           autowrap off, so writing the last column never scrolls
//   CSI 0 m             SGR reset before clearing
//   CSI H  CSI 2 J      home and clear the terminal (full repaint)
//   CSI r ; c H         cursor to row r, column c (1-based; "CSI r H" for column 1, "CSI H"
//                       for the top-left)
//   CSI n C             cursor forward n columns ("CSI C" for one)
//   CSI p ; ... m       colours: 0 (only when the terminal's state is not known), 5 / 25
//                       blink on / off, 30-37 / 90-97 foreground, 40-47 background, or
//                       38;2;r;g;b / 48;2;r;g;b with truecolor, or 1 / 22 bold on / off
//                       without colour; only the parts that change
//   CSI 1 SP q          blinking block cursor (the insert shape: start line 4 or less)
//   CSI 3 SP q          blinking underline cursor (the normal shape)
//   BEL (07h)           the bell, written at once
// The terminal's own restore at the end (SGR reset, autowrap on, default cursor) is the
// Terminal's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/charset.h"
#include "host/video.h"

namespace host {

// Where the renderer's bytes go: the terminal, or a test's capture.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all count bytes (one frame, or the bell).
  virtual void write(const char* bytes, std::size_t count) = 0;
};

struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

struct RenderOptions {
  const Charset* charset = &Charset::utf8();  // how the glyphs are sent
  bool truecolor = false;                     // the VGA palette as 24-bit colours
  bool colour = true;                         // colours at all; otherwise intensity as bold
};

// From the environment (the character set left at UTF-8: the locale's is the host's to
// give): truecolor when COLORTERM is "truecolor" or "24bit"; no colour when NO_COLOR is set
// and not empty.
RenderOptions render_options_from_environment();

// The ANSI colour number (0..7) of a PC colour 0..7.
int ansi_colour(int pc_colour);

// The VGA palette: 24-bit RGB (0xRRGGBB) of each of the 16 PC text colours.
std::uint32_t vga_rgb(int pc_colour);

class TerminalRenderer final : public Presenter {
 public:
  TerminalRenderer(ByteSink& sink, RenderOptions options, TerminalSize size);

  void present(const Video& video) override;
  void bell() override;

  // The terminal now has this size: the next present repaints everything.
  void resize(TerminalSize size);
  // What the terminal shows is no longer known (after a stop and a continue): the next
  // present repaints everything.
  void invalidate() { full_repaint_ = true; }

  TerminalSize size() const { return size_; }
  // Where the shell should go on after the end, once the last frame is drawn: row (0-based,
  // column 1) below every row of the terminal that shows text; the cursor's row when it
  // already stands at column 1 of such a row; and when that row would be past the
  // terminal's last, its last row with line_feed set (a line feed there scrolls one line).
  // False before the first paint.
  bool end_place(int& row, bool& line_feed) const;
  // The top row and left column (0-based) of the part of the screen the terminal shows.
  int view_top() const { return top_; }
  int view_left() const { return left_; }
  // Bytes of the last frame written (0 when nothing had changed).
  std::size_t last_frame_bytes() const { return last_frame_bytes_; }

 private:
  enum class Tri : std::uint8_t { unknown, off, on };
  enum class Style : std::uint8_t { unknown, block, underline };

  void put(const char* text, std::size_t count);
  void put(const char* text);
  void put_number(int value);
  void move_to(int row, int column);
  void set_attribute(std::uint8_t attribute);
  void put_colour_params(std::uint8_t attribute, bool foreground);
  void set_monochrome(std::uint8_t attribute);
  void choose_view(const Video& video, int rows, int columns);
  void place_cursor(const Video& video, int rows, int columns);

  struct VideoCursor {
    int row, column;
    bool visible;
  };
  static VideoCursor video_cursor(const Video& video);

  static constexpr int max_rows = 50;
  static constexpr int max_columns = 80;

  ByteSink& sink_;
  RenderOptions options_;
  TerminalSize size_;

  // What the terminal shows, for the cells inside the drawn area.
  std::array<Cell, static_cast<std::size_t>(max_rows) * max_columns> shadow_{};
  int shown_rows_ = 0;
  int shown_columns_ = 0;
  int shown_view_rows_ = 0;  // how much of it the terminal shows
  int shown_view_columns_ = 0;
  int top_ = 0;  // the part shown: its top row and left column in the screen
  int left_ = 0;
  bool painted_ = false;
  bool full_repaint_ = true;

  // The terminal's state as far as it is known.
  int sgr_ = -1;         // attribute the terminal draws in; -1: not known
  int cursor_row_ = -1;  // -1: not known
  int cursor_column_ = -1;
  Tri cursor_visible_ = Tri::unknown;
  Style cursor_style_ = Style::unknown;
  bool cursor_placed_ = false;

  // The frame buffer: allocated once, large enough for the worst frame.
  std::unique_ptr<char[]> frame_;
  std::size_t frame_capacity_ = 0;
  std::size_t frame_size_ = 0;
  std::size_t last_frame_bytes_ = 0;
};

}  // namespace host
