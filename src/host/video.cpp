/*
 * Keeps the text pages in memory and changes them as the BIOS services would, without drawing
 * anything. Cell writes go through page_cells(), which creates a page on first use, and offset(),
 * which packs rows by the current width; reads of an untouched page give default blanks. The write
 * services also record the last row touched on the visible page, which a presenter can follow
 * while the cursor is hidden. teletype() builds on the same cells, the visible page's cursor and
 * scroll_up().
 */
#include "host/video.h"

#include <algorithm>

namespace host {

namespace {
constexpr std::size_t largest_page = 80 * 50;  // 80 columns, up to 50 rows
}

Video::Video(Presenter& presenter) : presenter_(presenter) {}

Cell* Video::page_cells(std::uint8_t page) {
  std::vector<Cell>& cells = pages_[page % page_count];
  // Every page gets the largest size, whatever the mode. The pointer returned holds until
  // set_mode() empties the page.
  if (cells.empty()) cells.assign(largest_page, Cell{});
  return cells.data();
}

std::size_t Video::offset(int row, int column) const {
  // The same cell moves when the width changes: row 2, column 5 is 165 at 80 columns but 85 at 40.
  // So set_mode() clears the pages along with setting columns_.
  return static_cast<std::size_t>(row * columns_ + column);
}

void Video::set_mode(std::uint8_t bios_mode) {
  bios_mode_ = bios_mode;
  columns_ = (bios_mode == 0 || bios_mode == 1) ? 40 : 80;
  rows_ = 25;
  visible_page_ = 0;
  for (std::vector<Cell>& cells : pages_) cells.clear();
  cursors_.fill(CursorPosition{});
  last_written_row_ = 0;
}

void Video::select_page(std::uint8_t page) { visible_page_ = page % page_count; }

Cell Video::cell(std::uint8_t page, int row, int column) const {
  const std::vector<Cell>& cells = pages_[page % page_count];
  return cells.empty() ? Cell{} : cells[offset(row, column)];
}

void Video::set_cell(std::uint8_t page, int row, int column, Cell cell) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
  page_cells(page)[offset(row, column)] = cell;
  if (page == visible_page_) last_written_row_ = row;
}

void Video::write_cells(std::uint8_t page, int row, int column, const std::uint8_t* codes,
                        int count, std::uint8_t attribute) {
  if (row < 0 || row >= rows_ || column < 0) return;
  // Clips at the right edge: 5 codes from column 78 of 80 write the first two. A start beyond the
  // edge writes nothing and leaves last_written_row_ alone.
  const int end = std::min(columns_, column + count);
  Cell* cells = page_cells(page) + offset(row, 0);
  for (int c = column; c < end; ++c) cells[c] = Cell{codes[c - column], attribute};
  if (page == visible_page_ && end > column) last_written_row_ = row;
}

void Video::scroll_up(std::uint8_t page, int top, int bottom, int lines, std::uint8_t attribute) {
  top = std::max(top, 0);
  bottom = std::min(bottom, rows_ - 1);
  if (top > bottom) return;
  if (page == visible_page_) last_written_row_ = bottom;
  const Cell blank{' ', attribute};
  Cell* cells = page_cells(page);
  // For rows 0..24, 25 lines or more leave nothing to keep, so all is blanked, as it is for 0.
  if (lines <= 0 || lines > bottom - top) {
    for (int r = top; r <= bottom; ++r) std::fill_n(cells + offset(r, 0), columns_, blank);
    return;
  }
  // Rows are copied from the top down, so each source row is read before it is overwritten.
  for (int r = top; r + lines <= bottom; ++r)
    std::copy_n(cells + offset(r + lines, 0), columns_, cells + offset(r, 0));
  for (int r = bottom - lines + 1; r <= bottom; ++r)
    std::fill_n(cells + offset(r, 0), columns_, blank);
}

CursorPosition Video::cursor_position(std::uint8_t page) const {
  return cursors_[page % page_count];
}

void Video::set_cursor_position(std::uint8_t page, CursorPosition position) {
  // Stored as given, even outside the screen; teletype() limits the position when it next writes.
  cursors_[page % page_count] = position;
}

void Video::set_cursor_shape(CursorShape shape) { cursor_shape_ = shape; }

void Video::load_palette(const std::array<std::uint8_t, 17>&) { ++palette_loads_; }

void Video::teletype(std::uint8_t code) {
  CursorPosition& at = cursors_[visible_page_];
  // A cursor placed outside the screen writes on its last row and column, never outside the
  // page's memory.
  at.row = static_cast<std::uint8_t>(std::min<int>(at.row, rows_ - 1));
  // The column may equal columns_, meaning just past the edge: 90 becomes 80 on an 80-column page,
  // and the next printable code wraps first.
  at.column = static_cast<std::uint8_t>(std::min<int>(at.column, columns_));
  auto line_feed = [&] {
    if (at.row + 1 < rows_) {
      ++at.row;
      return;
    }
    // The attribute is read before the scroll moves the row away.
    const std::uint8_t attribute =
        cell(visible_page_, at.row, std::min<int>(at.column, columns_ - 1)).attribute;
    scroll_up(visible_page_, 0, rows_ - 1, 1, attribute);
  };
  switch (code) {
    case 0x07: bell(); return;
    case 0x08:
      if (at.column > 0) --at.column;
      return;
    case 0x0A: line_feed(); return;
    case 0x0D: at.column = 0; return;
    default: break;
  }
  if (at.column >= columns_) {  // the print position stood past the right edge
    at.column = 0;
    line_feed();
  }
  Cell& target = page_cells(visible_page_)[offset(at.row, at.column)];
  target.character = code;
  last_written_row_ = at.row;
  // The wrap follows at once: a code written at row 24, column 79 of 80x25 scrolls the screen,
  // ending up on row 23 with the cursor at row 24, column 0.
  if (++at.column >= columns_) {
    at.column = 0;
    line_feed();
  }
}

}  // namespace host
