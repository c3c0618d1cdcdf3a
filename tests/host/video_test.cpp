/*
 * Types short strings through the teletype output of a video object and checks the cells, the
 * cursor and the bell count that result. Each case starts with a fresh fixture, places the cells
 * and the cursor it depends on, types, and then reads page 0 back. Rows and columns count from 0
 * here, so row 24 is the bottom of the 25-row screen and column 79 the end of a line.
 */
#include "host/video.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Fixture {
  // Must stay declared before video: members are initialized in declaration order, and video is
  // built from this object.
  host::NullPresenter presenter;
  host::Video video{presenter};

  void type(const std::string& text) {
    // Where char is signed, the cast turns codes above 127 into 128 to 255 instead of negative
    // values.
    for (char c : text) video.teletype(static_cast<std::uint8_t>(c));
  }
  std::string row_text(int row, int width = 80) const {
    std::string s;
    for (int c = 0; c < width; ++c) s += static_cast<char>(video.cell(0, row, c).character);
    return s;
  }
  host::CursorPosition cursor() const { return video.cursor_position(0); }
};

TEST(VideoTeletypeTest, ControlCodesMoveTheCursorAndWriteNothing) {
  struct Row {
    const char* text;
    const char* row0;  // first 8 columns of row 1
    host::CursorPosition cursor;
    int bells;
  };
  // Line feed keeps the column: in "AB\nC" the C lands in row 1, column 2, so row 0 still reads AB
  // and the cursor ends at {1, 3}. Carriage return only goes back to column 0, so in "AB\rC" the C
  // overwrites the A.
  const Row rows[] = {
      {"AB\rC", "CB      ", {0, 1}, 0},   {"AB\nC", "AB      ", {1, 3}, 0},
      {"AB\r\nC", "AB      ", {1, 1}, 0}, {"AB\bC", "AC      ", {0, 2}, 0},
      {"\b\bA", "A       ", {0, 1}, 0},  // BS at column 1 stays
      {"A\aB", "AB      ", {0, 2}, 1},   // BEL rings and writes nothing
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Fixture f;
    f.type(row.text);
    EXPECT_EQ(f.row_text(0, 8), row.row0);
    EXPECT_EQ(f.cursor(), row.cursor);
    EXPECT_EQ(f.presenter.bells, row.bells);
  }
}

TEST(VideoTeletypeTest, WrittenCharacterKeepsTheCellsAttribute) {
  Fixture f;
  f.video.set_cell(0, 0, 0, {' ', 0x1F});
  f.type("X");
  EXPECT_EQ(f.video.cell(0, 0, 0), (host::Cell{'X', 0x1F}));
}

TEST(VideoTeletypeTest, LineFeedAtTheBottomScrollsTheWholeScreen) {
  Fixture f;
  for (int r = 0; r < 25; ++r)
    f.video.set_cell(0, r, 0, {static_cast<std::uint8_t>('a' + r), 0x07});
  // Column 0 holds attribute 0x07, so the 0x4E expected across the new bottom row can only come
  // from this cell.
  f.video.set_cell(0, 24, 3, {' ', 0x4E});  // the cell under the cursor
  f.video.set_cursor_position(0, {24, 3});
  f.type("\n");
  // Row r starts with 'a' + r, so after one scroll row 0 shows the 'b' of row 1 and row 23 the 'y'
  // of row 24.
  EXPECT_EQ(f.video.cell(0, 0, 0).character, 'b');
  EXPECT_EQ(f.video.cell(0, 23, 0).character, 'y');
  for (int c = 0; c < 80; ++c) ASSERT_EQ(f.video.cell(0, 24, c), (host::Cell{' ', 0x4E})) << c;
  EXPECT_EQ(f.cursor(), (host::CursorPosition{24, 3}));
}

TEST(VideoTeletypeTest, LastColumnWrapsAndScrollsAtTheBottom) {
  Fixture f;
  f.video.set_cursor_position(0, {3, 79});
  f.type("Z");
  EXPECT_EQ(f.video.cell(0, 3, 79).character, 'Z');
  EXPECT_EQ(f.cursor(), (host::CursorPosition{4, 0}));
  f.video.set_cell(0, 0, 0, {'T', 0x07});
  // The Q is written at row 24, column 79 first; the wrap then scrolls it up to row 23 and leaves
  // the cursor at the start of row 24.
  f.video.set_cursor_position(0, {24, 79});
  f.type("Q");
  EXPECT_EQ(f.video.cell(0, 23, 79).character, 'Q');
  EXPECT_EQ(f.video.cell(0, 0, 0).character, ' ') << "the top row scrolled away";
  EXPECT_EQ(f.cursor(), (host::CursorPosition{24, 0}));
}

TEST(VideoTeletypeTest, CursorBeyondTheScreenWritesInsideItsPage) {
  Fixture f;
  f.video.set_cursor_position(0, {200, 200});
  f.type("A");
  // Past the last row and column: the wrap owed at the bottom scrolls, then the character.
  EXPECT_EQ(f.video.cell(0, 24, 0).character, 'A');
  EXPECT_EQ(f.cursor(), (host::CursorPosition{24, 1}));
  // Page 0 is left out because it receives the A; a write that strayed into another page would
  // show as a cell unequal to a default one.
  for (std::uint8_t page = 1; page < host::Video::page_count; ++page)
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) ASSERT_EQ(f.video.cell(page, r, c), host::Cell{}) << int(page);
}

}  // namespace
