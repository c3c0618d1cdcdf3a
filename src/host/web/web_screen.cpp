/*
 * Turns the visible video page into a fixed-size frame for the script. Both present and snapshot
 * capture into scratch_, but only present updates shown_, so taking a snapshot never hides a
 * change from the next present.
 */
#include "host/web/web_screen.h"

#include <algorithm>

#include "host/web/page_calls.h"

namespace host {

void WebScreen::capture(const Video& video, Frame& frame) {
  const std::uint8_t page = video.visible_page();
  const int columns = std::min(video.columns(), frame_columns);
  const int rows = std::min(video.rows(), frame_rows);
  // Cells outside a smaller mode stay zero, so leftovers cannot upset the comparison in present.
  frame.fill(0);
  for (int row = 0; row < rows; ++row) {
    // The stride stays 80 cells in every mode: row 1 starts at byte 160.
    std::size_t at = static_cast<std::size_t>(row * frame_columns) * 2;
    for (int column = 0; column < columns; ++column) {
      const Cell cell = video.cell(page, row, column);
      frame[at++] = cell.character;
      frame[at++] = cell.attribute;
    }
  }
  const CursorPosition cursor = video.cursor_position(page);
  const CursorShape shape = video.cursor_shape();
  std::uint8_t* state = frame.data() + frame_columns * frame_rows * 2;
  state[0] = static_cast<std::uint8_t>(columns);
  state[1] = static_cast<std::uint8_t>(rows);
  state[2] = cursor.row;
  state[3] = cursor.column;
  state[4] = shape.start;
  state[5] = shape.end;
}

void WebScreen::present(const Video& video) {
  capture(video, scratch_);
  // shown_ starts zeroed, so the flag lets even an all-zero first frame through.
  if (shown_once_ && scratch_ == shown_) return;
  shown_ = scratch_;
  shown_once_ = true;
  mtx_page_present(shown_.data());
}

void WebScreen::bell() { mtx_page_bell(); }

const std::uint8_t* WebScreen::snapshot(const Video& video) {
  capture(video, scratch_);
  // The next present or snapshot overwrites this buffer.
  return scratch_.data();
}

}  // namespace host
