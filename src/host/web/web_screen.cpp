#include "host/web/web_screen.h"

#include <algorithm>

#include "host/web/page_calls.h"

namespace host {

void WebScreen::capture(const Video& video, Frame& frame) {
  const std::uint8_t page = video.visible_page();
  const int columns = std::min(video.columns(), max_columns);
  const int rows = std::min(video.rows(), max_rows);
  std::size_t at = 0;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const Cell cell = video.cell(page, row, column);
      frame.cells[at++] = cell.character;
      frame.cells[at++] = cell.attribute;
    }
  }
  const CursorPosition cursor = video.cursor_position(page);
  const CursorShape shape = video.cursor_shape();
  frame.state = {static_cast<std::uint8_t>(columns), static_cast<std::uint8_t>(rows),
                 cursor.row, cursor.column, shape.start, shape.end};
}

void WebScreen::present(const Video& video) {
  capture(video, scratch_);
  if (shown_once_ && scratch_ == shown_) return;
  shown_ = scratch_;
  shown_once_ = true;
  mtx_page_present(shown_.cells.data(), shown_.state.data());
}

void WebScreen::bell() { mtx_page_bell(); }

const std::uint8_t* WebScreen::snapshot(const Video& video) {
  capture(video, scratch_);
  return scratch_.cells.data();
}

}  // namespace host
