/*
 * Shows the cursor's row as plain characters after the prompt, moving the terminal's cursor by
 * backspaces alone. Each present() first undoes the previous echo using the counts in shown_ and
 * at_, then picks the part of the row that fits and records new counts. Bytes gather in frame_
 * until a step ends or the frame fills.
 */
#include "host/line_echo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/cp437.h"

namespace host {

bool terminal_is_dumb() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

void LineEcho::put(const char* text, std::size_t count) {
  // count must not exceed capacity, as the emptied frame is not checked again.
  if (frame_size_ + count > capacity) write_frame();
  std::memcpy(frame_ + frame_size_, text, count);
  frame_size_ += count;
}

void LineEcho::put_repeated(char byte, int count) {
  for (int i = 0; i < count; ++i) put(&byte, 1);
}

void LineEcho::write_frame() {
  if (frame_size_ != 0) sink_.write(frame_, frame_size_);
  frame_size_ = 0;
}

void LineEcho::take_back() {
  if (shown_ == 0 && at_ == 0) return;
  // Back to the echo's start, blanks over its shown_ columns, then back again; this relies on each
  // glyph taking one column.
  put_repeated('\b', at_);
  put_repeated(' ', shown_);
  put_repeated('\b', shown_);
  shown_ = 0;
  at_ = 0;
  write_frame();
}

void LineEcho::present(const Video& video) {
  take_back();
  const std::uint8_t page = video.visible_page();
  const CursorPosition cursor = video.cursor_position(page);
  const int row = std::min<int>(cursor.row, video.rows() - 1);
  const int column = std::min<int>(cursor.column, video.columns());
  int end = video.columns();
  while (end > 0 && cp437_blank(video.cell(page, row, end - 1).character)) --end;
  // Blanks before a cursor beyond the text are shown too, which keeps last - column from going
  // negative below.
  end = std::max(end, column);
  // The columns of the terminal's row left for the echo, its last one aside (writing there
  // may wrap); the cursor may stand in that last column.
  const int start = width_ > 0 ? line_column_ % width_ : 0;
  const int room = std::max(0, width_ - 1 - start);
  // With width 80 and the prompt ending at column 10, room is 69; a cursor at column 75 moves
  // offset_ from 0 to 6.
  offset_ = std::clamp(offset_, std::max(0, column - room), column);
  offset_ = std::min(offset_, std::max(0, end - room));
  const int last = std::min(end, offset_ + room);
  for (int c = offset_; c < last; ++c) {
    const std::string_view glyph = charset_.glyph(video.cell(page, row, c).character);
    put(glyph.data(), glyph.size());
  }
  put_repeated('\b', last - column);
  shown_ = last - offset_;
  at_ = column - offset_;
  write_frame();
}

void LineEcho::bell() { sink_.write("\a", 1); }

}  // namespace host
