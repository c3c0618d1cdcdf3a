#include "host/terminal_renderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "assertion/assertion.h"
#include "host/cp437.h"

namespace host {

namespace {

// PC colour order to ANSI colour order.
constexpr std::array<int, 8> pc_to_ansi = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA text palette: the EGA palette registers' colours through the default DAC.
constexpr std::array<std::uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The most a cell can cost: a cursor move, an SGR with both 24-bit colours and blink, and a
// four-byte glyph; plus the frame's opening and closing sequences.
constexpr std::size_t max_cell_bytes = 64;
// A full repaint opens with 22 bytes, and the cursor then takes at most 19 more: a move of 8, a
// style of 5 and the show sequence of 6.
constexpr std::size_t frame_overhead = 256;

}  // namespace

RenderOptions render_options_from_environment() {
  RenderOptions options;
  const char* no_colour = std::getenv("NO_COLOR");
  options.colour = no_colour == nullptr || *no_colour == '\0';
  const char* colorterm = std::getenv("COLORTERM");
  options.truecolor = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                               std::strcmp(colorterm, "24bit") == 0);
  return options;
}

// Masking with 7 gives a bright colour the number of its dark partner: 12 (light red) becomes 4,
// then ANSI 1. The caller adds the base that tells 30-37 from 90-97.
int ansi_colour(int pc_colour) { return pc_to_ansi[static_cast<std::size_t>(pc_colour & 7)]; }

std::uint32_t vga_rgb(int pc_colour) {
  return vga_palette[static_cast<std::size_t>(pc_colour & 15)];
}

// The buffer is sized for the largest screen, 50 x 80 x 64 + 256 = 256256 bytes, and not for the
// terminal's size, so resize() never has to allocate.
TerminalRenderer::TerminalRenderer(ByteSink& sink, RenderOptions options, TerminalSize size)
    : sink_(sink),
      options_(options),
      size_(size),
      frame_capacity_(static_cast<std::size_t>(max_rows) * max_columns * max_cell_bytes +
                      frame_overhead) {
  // Left unfilled: a frame writes what it sends, so only the pages that frames reach are
  // taken up (an 80x25 screen uses a few KB of the worst case).
  frame_.reset(new char[frame_capacity_]);
}

void TerminalRenderer::resize(TerminalSize size) {
  size_ = size;
  full_repaint_ = true;
}

// Goes round the frame buffer. BEL moves no cursor and changes no colour, so the tracked state
// stays true.
void TerminalRenderer::bell() { sink_.write("\a", 1); }

void TerminalRenderer::put(const char* text, std::size_t count) {
  MTX_ASSERT(frame_size_ + count <= frame_capacity_);
  std::memcpy(frame_.get() + frame_size_, text, count);
  frame_size_ += count;
}

void TerminalRenderer::put(const char* text) { put(text, std::strlen(text)); }

void TerminalRenderer::put_number(int value) {
  char digits[12];
  int n = 0;
  unsigned v = static_cast<unsigned>(value < 0 ? 0 : value);
  // The digits come out lowest first and are sent in reverse. The loop runs at least once, so 0 is
  // sent as "0"; a negative value is sent as 0 too.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) put(&digits[--n], 1);
}

// Picks the short form the tracked position permits: from column 3 to 7 of one row it sends CSI 4
// C, while row 4, column 0 from another row is CSI 5 H. An unknown position (-1) matches no real
// row, so it leads to an absolute move.
void TerminalRenderer::move_to(int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  if (row == cursor_row_ && cursor_column_ >= 0 && column > cursor_column_) {
    put("\x1b[");
    if (column - cursor_column_ > 1) put_number(column - cursor_column_);
    put("C");
  } else if (row == 0 && column == 0) {
    put("\x1b[H");
  } else {
    put("\x1b[");
    put_number(row + 1);
    if (column != 0) {
      put(";");
      put_number(column + 1);
    }
    put("H");
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

void TerminalRenderer::put_colour_params(std::uint8_t attribute, bool foreground) {
  // The background has three bits because bit 7 is blink. For 1Eh the foreground is 14, sent as 90
  // + 3 = 93, and the background is 1, sent as 40 + 4 = 44.
  const int colour = foreground ? (attribute & 0x0F) : ((attribute >> 4) & 0x07);
  if (options_.truecolor) {
    const std::uint32_t rgb = vga_rgb(colour);
    put(foreground ? "38;2;" : "48;2;");
    put_number(static_cast<int>(rgb >> 16));
    put(";");
    put_number(static_cast<int>((rgb >> 8) & 0xFF));
    put(";");
    put_number(static_cast<int>(rgb & 0xFF));
    return;
  }
  const int base = foreground ? (colour >= 8 ? 90 : 30) : 40;
  put_number(base + ansi_colour(colour));
}

void TerminalRenderer::set_attribute(std::uint8_t attribute) {
  if (!options_.colour) {
    set_monochrome(attribute);
    return;
  }
  if (sgr_ == attribute) return;
  const bool blink = (attribute & 0x80) != 0;
  put("\x1b[");
  // With the state unknown, a leading 0 clears whatever was set and everything is then stated; the
  // branch below sends differences only.
  if (sgr_ < 0) {
    put(blink ? "0;5;" : "0;");
    put_colour_params(attribute, true);
    put(";");
    put_colour_params(attribute, false);
  } else {
    const auto old = static_cast<std::uint8_t>(sgr_);
    bool first = true;
    auto separate = [&] {
      if (!first) put(";");
      first = false;
    };
    // The masks 80h, 0Fh and 70h cover all eight bits, so two unequal attributes give at least one
    // parameter; an empty CSI m would be a reset. Going from 07h to 1Fh sends CSI 97;44 m.
    if (((old ^ attribute) & 0x80) != 0) {
      separate();
      put(blink ? "5" : "25");
    }
    if (((old ^ attribute) & 0x0F) != 0) {
      separate();
      put_colour_params(attribute, true);
    }
    if (((old ^ attribute) & 0x70) != 0) {
      separate();
      put_colour_params(attribute, false);
    }
  }
  put("m");
  sgr_ = attribute;
}

void TerminalRenderer::set_monochrome(std::uint8_t attribute) {
  // Only intensity (foreground bit 3, as bold) and blink are shown.
  const auto shown = static_cast<std::uint8_t>(attribute & 0x88);
  // sgr_ holds the masked value here, so cells that differ only in colour send nothing: 07h and
  // 17h both give 00h.
  if (sgr_ == shown) return;
  const bool bold = (shown & 0x08) != 0;
  const bool blink = (shown & 0x80) != 0;
  put("\x1b[");
  if (sgr_ < 0) {
    put("0");
    if (bold) put(";1");
    if (blink) put(";5");
  } else {
    const auto old = static_cast<std::uint8_t>(sgr_);
    if (((old ^ shown) & 0x08) != 0) put(bold ? "1" : "22");
    // The separator is needed only when both bits change: from 00h to 88h the parameters are
    // "1;5".
    if (((old ^ shown) & 0x88) == 0x88) put(";");
    if (((old ^ shown) & 0x80) != 0) put(blink ? "5" : "25");
  }
  put("m");
  sgr_ = shown;
}

TerminalRenderer::VideoCursor TerminalRenderer::video_cursor(const Video& video) {
  const CursorPosition at = video.cursor_position(video.visible_page());
  // As the adapter does, the cursor shows at its offset in the page: a column past the right
  // edge stands at the start of the next row.
  const int offset = at.row * video.columns() + at.column;
  // On 80 columns, row 3 with column 80 becomes row 4, column 0. From the bottom row this gives a
  // row below the screen, which place_cursor() finds outside the view.
  return {offset / video.columns(), offset % video.columns(), !video.cursor_shape().hidden()};
}

void TerminalRenderer::choose_view(const Video& video, int rows, int columns) {
  // What must be seen: the cursor, or while it is hidden the row last written.
  const VideoCursor cursor = video_cursor(video);
  const int focus_row = cursor.visible ? cursor.row : video.last_written_row();
  const int focus_column = cursor.visible ? cursor.column : 0;
  const int video_rows = std::min(video.rows(), max_rows);
  const int video_columns = std::min(video.columns(), max_columns);
  auto shows = [&](int top, int left) {
    return focus_row >= top && focus_row < top + rows && focus_column >= left &&
           focus_column < left + columns;
  };
  // The part shown never reaches past the screen's last row or column, whatever it was
  // before the terminal grew.
  const int last_top = std::max(0, video_rows - rows);
  const int last_left = std::max(0, video_columns - columns);
  int top = 0;
  int left = 0;
  if (!shows(0, 0)) {
    if (shows(top_, left_)) {
      // Kept while it shows the focus; moved up or left only as far as the screen's edge
      // needs, so the focus stays in it.
      top = std::min(top_, last_top);
      left = std::min(left_, last_left);
    } else {
      // The focus on the bottom row, as much as possible of the rows above it in view; a
      // column beyond the right edge in the middle, so typing on does not move the view at
      // every character.
      top = std::clamp(focus_row - rows + 1, 0, last_top);
      if (focus_column >= columns) left = std::clamp(focus_column - columns / 2, 0, last_left);
    }
  }
  if (top != top_ || left != left_) full_repaint_ = true;
  top_ = top;
  left_ = left;
}

// Reads the shadow and not the video, because what counts is what the terminal really shows. If
// the lowest text is on row 10, the answer is row 11, unless the cursor already stands at column 0
// further down. The outputs are meaningful only when this returns true.
bool TerminalRenderer::end_place(int& row, bool& line_feed) const {
  if (!painted_) return false;
  int lowest = -1;  // the lowest row the terminal shows with text on it
  for (int r = shown_view_rows_ - 1; r >= 0 && lowest < 0; --r) {
    for (int c = 0; c < shown_view_columns_; ++c) {
      if (!cp437_blank(shadow_[static_cast<std::size_t>(r * max_columns + c)].character)) {
        lowest = r;
        break;
      }
    }
  }
  line_feed = false;
  if (cursor_placed_ && cursor_column_ == 0 && cursor_row_ > lowest) {
    row = cursor_row_;
  } else if (lowest + 1 < size_.rows) {
    row = lowest + 1;
  } else {
    row = size_.rows - 1;
    line_feed = true;
  }
  return true;
}

void TerminalRenderer::place_cursor(const Video& video, int rows, int columns) {
  const VideoCursor at = video_cursor(video);
  const int row = at.row - top_;
  const int column = at.column - left_;
  const bool inside = row >= 0 && column >= 0 && row < rows && column < columns;
  const CursorShape shape = video.cursor_shape();
  const bool visible = inside && at.visible;

  // Hiding comes before the move and showing after the move and the style, so the cursor is not
  // seen at the wrong place or in the old shape.
  if (!visible && cursor_visible_ != Tri::off) {
    put("\x1b[?25l");
    cursor_visible_ = Tri::off;
  }
  cursor_placed_ = inside;
  if (!inside) return;
  // A hidden cursor inside the view is moved as well, since end_place() uses the position.
  move_to(row, column);
  if (!visible) return;
  const Style style = shape.start <= 4 ? Style::block : Style::underline;
  if (style != cursor_style_) {
    put(style == Style::block ? "\x1b[1 q" : "\x1b[3 q");
    cursor_style_ = style;
  }
  if (cursor_visible_ != Tri::on) {
    put("\x1b[?25h");
    cursor_visible_ = Tri::on;
  }
}

void TerminalRenderer::present(const Video& video) {
  frame_size_ = 0;
  const int video_rows = std::min(video.rows(), max_rows);
  const int video_columns = std::min(video.columns(), max_columns);
  if (video_rows != shown_rows_ || video_columns != shown_columns_) full_repaint_ = true;
  const int rows = std::clamp(size_.rows, 0, video_rows);
  const int columns = std::clamp(size_.columns, 0, video_columns);
  choose_view(video, rows, columns);
  const bool full = full_repaint_;

  if (full) {
    put("\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J");
    cursor_visible_ = Tri::off;
    cursor_row_ = 0;
    cursor_column_ = 0;
    sgr_ = -1;
    shown_rows_ = video_rows;
    shown_columns_ = video_columns;
    shown_view_rows_ = rows;
    shown_view_columns_ = columns;
    painted_ = true;
  }

  const std::uint8_t page = video.visible_page();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const Cell cell = video.cell(page, top_ + r, left_ + c);
      Cell& shown = shadow_[static_cast<std::size_t>(r * max_columns + c)];
      if (!full && shown == cell) continue;
      move_to(r, c);
      set_attribute(cell.attribute);
      const std::string_view glyph = options_.charset->glyph(cell.character);
      put(glyph.data(), glyph.size());
      shown = cell;
      // Writing the terminal's last column leaves its cursor where terminals disagree.
      if (c + 1 >= size_.columns) {
        cursor_row_ = -1;
        cursor_column_ = -1;
      } else {
        ++cursor_column_;
      }
    }
  }
  place_cursor(video, rows, columns);

  full_repaint_ = false;
  last_frame_bytes_ = frame_size_;
  if (frame_size_ != 0) sink_.write(frame_.get(), frame_size_);
}

}  // namespace host
