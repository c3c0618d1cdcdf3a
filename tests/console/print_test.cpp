// Print items: the trailing blank of numbers, the fit rule, the 14-column print zones, and the
// same layout on redirected standard output.
#include "console/print.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "screen_fixture.h"

namespace {

using console::Separator;
using screen_test::rows_at;

class PrintTest : public screen_test::ScreenFixture {
 protected:
  // Puts the print position at 0-based column x of row 1 without writing anything.
  void at_column(int x) { screen().print_column = static_cast<std::uint8_t>(x + 1); }
};

// Two empty lines lead to row 3, where the comma moves to column 15. The line end after the text
// then leaves the position at row 4, column 1.
TEST_F(PrintTest, TitleLinesStartInTheSecondZone) {
  const std::string text(36, 't');
  console::print_string_item(con(), "", Separator::line_end);
  console::print_string_item(con(), "", Separator::line_end);
  console::print_string_item(con(), "", Separator::comma);
  console::print_string_item(con(), text, Separator::line_end);
  EXPECT_TRUE(screen_is({.rows = rows_at({{3, std::string(14, ' ') + text}})}));
  EXPECT_EQ(position(), std::make_pair(4, 1));
}

// From x = 14 the items take 2, 3, 3 and 5 characters, ending at x = 27, which is column 28. The
// position check is needed because trailing blanks look the same as untouched cells.
TEST_F(PrintTest, CoefficientPromptItemsFollowEachOther) {
  at_column(14);
  console::print_string_item(con(), "A ", Separator::semicolon);
  console::print_number_item(con(), 1.0f, Separator::semicolon);
  console::print_number_item(con(), std::int16_t{1}, Separator::semicolon);
  console::print_string_item(con(), "  =  ", Separator::semicolon);
  EXPECT_TRUE(screen_is({.rows = {std::string(14, ' ') + "A  1  1   =  "}}));
  EXPECT_EQ(position(), std::make_pair(1, 28));
}

// A positive number also has a blank in front, where a negative one has its minus sign.
TEST_F(PrintTest, NumbersCarryOneTrailingBlank) {
  console::print_number_item(con(), std::int16_t{5}, Separator::semicolon);
  console::print_number_item(con(), std::int16_t{-5}, Separator::semicolon);
  console::print_number_item(con(), 0.5, Separator::line_end);
  console::print_number_item(con(), -2.5f, Separator::semicolon);
  EXPECT_TRUE(screen_is({.rows = {" 5 -5  .5", "-2.5"}}));
  EXPECT_EQ(position(), std::make_pair(2, 6));  // the blank after -2.5 was written
}

// The next zone starts at the next multiple of 14 and needs 14 free columns. From x = 55 it starts
// at 56 and ends at 70, which fits; from x = 56 it would run from 70 to 84, past 80, so the line
// ends.
TEST_F(PrintTest, CommaMovesToTheNextZoneThatHasRoom) {
  struct Case {
    int x;
    int blanks;  // -1: the line ends instead
  };
  const Case cases[] = {{0, 14},  {14, 14}, {20, 8},  {50, 6}, {55, 1},
                        {56, -1}, {70, -1}, {79, -1}, {80, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("x = " + std::to_string(c.x));
    // A fresh host returns the screen and the print row to their start for each case.
    make_host();
    at_column(c.x);
    console::print_string_item(con(), "", Separator::comma);
    if (c.blanks < 0) {
      EXPECT_EQ(position(), std::make_pair(2, 1));
    } else {
      // Adds one because x counts from 0 and the position from 1.
      EXPECT_EQ(position(), std::make_pair(1, c.x + c.blanks + 1));
    }
    EXPECT_TRUE(screen_is({}));  // blanks over blanks: nothing else written
  }
}

TEST_F(PrintTest, CommaZonesOnAFortyColumnScreen) {
  console::set_width(con(), 40);
  console::print_string_item(con(), "a", Separator::comma);
  // "a" leaves x = 1, and the comma fills up to x = 14, which is column 15.
  EXPECT_EQ(position(), std::make_pair(1, 15));
  console::print_string_item(con(), "b", Separator::comma);  // 28 + 14 > 40: line ends
  EXPECT_EQ(position(), std::make_pair(2, 1));
}

// The items start at x = 0, 14, 28, 42 and 56. After "y" the next zone would end at 84, so the
// comma ends the line and "z" opens row 2.
TEST_F(PrintTest, ZonesLayOutAResultRow) {
  console::print_number_item(con(), 1.5, Separator::comma);
  console::print_string_item(con(), "abc", Separator::comma);
  console::print_number_item(con(), std::int16_t{-7}, Separator::comma);
  console::print_string_item(con(), "x", Separator::comma);
  console::print_string_item(con(), "y", Separator::comma);
  console::print_string_item(con(), "z", Separator::semicolon);
  EXPECT_TRUE(
      screen_is({.rows = {" 1.5          abc           -7            x             y", "z"}}));
}

TEST_F(PrintTest, FitRuleStartsANewLineBeforeAnItemThatDoesNotFit) {
  at_column(78);
  console::print_number_item(con(), std::int16_t{7}, Separator::semicolon);  // " 7 ": 3 > 2
  EXPECT_TRUE(screen_is({.rows = {"", " 7"}}));
  EXPECT_EQ(position(), std::make_pair(2, 4));

  // Starts over, as the first half left text on row 2.
  make_host();
  at_column(78);
  console::print_string_item(con(), "ab", Separator::semicolon);  // fits exactly
  // Column 81 means the row is full and the wrap is still owed. The next item must cause one line
  // break, not two, so "c" is expected on row 2 rather than row 3.
  EXPECT_EQ(position(), std::make_pair(1, 81));
  console::print_string_item(con(), "c", Separator::semicolon);  // 1 > 0
  EXPECT_TRUE(screen_is({.rows = {std::string(78, ' ') + "ab", "c"}}));
  EXPECT_EQ(position(), std::make_pair(2, 2));
}

TEST_F(PrintTest, ANumberThatFitsOnlyWithoutItsBlankMovesOn) {
  // Three columns are left, enough for " 10" but not for the blank that counts as part of the
  // item.
  at_column(77);
  console::print_number_item(con(), std::int16_t{10}, Separator::semicolon);  // " 10 ": 4 > 3
  EXPECT_TRUE(screen_is({.rows = {"", " 10"}}));
}

// An item wider than the row would fit no better on a new line, so at column 1 it starts at once.
// Its 100 characters fill row 1 and put 20 on row 2.
TEST_F(PrintTest, ALongItemFromColumnOneWrapsWithoutANewLineFirst) {
  const std::string text(100, 'w');
  console::print_string_item(con(), text, Separator::line_end);
  EXPECT_TRUE(screen_is({.rows = {std::string(80, 'w'), std::string(20, 'w')}}));
  EXPECT_EQ(position(), std::make_pair(3, 1));
}

TEST_F(PrintTest, EmptyItemWithALineEndIsOneNewLine) {
  // Gives each row its own letter, so a scroll shows up as letters that moved.
  fill_rows();
  at_column(30);
  console::print_string_item(con(), "", Separator::line_end);
  EXPECT_EQ(position(), std::make_pair(2, 1));
  // Sets just the row; the column is still 1 from the line end before.
  screen().print_row = 24;  // at the window's bottom: one scroll
  console::print_string_item(con(), "", Separator::line_end);
  // Row 1 now holds what was in row 2, and row 24 is blank. Row 25 keeps its 'Y', because it lies
  // outside the window that scrolls.
  EXPECT_EQ(video().cell(0, 0, 0).character, 'B');
  EXPECT_EQ(video().cell(0, 23, 0).character, ' ');
  EXPECT_EQ(video().cell(0, 24, 0).character, 'Y');
}

TEST_F(PrintTest, ControlCodesInAStringArePerformed) {
  // The carriage return moves to the next row, while code 1 is stored in a cell like a printable
  // character.
  console::print_string_item(con(), "ab\rc\x01", Separator::semicolon);
  EXPECT_TRUE(screen_is({.rows = {"ab", "c\x01"}}));
}

// A line end on the bottom row of the window scrolls it. With one row in the window, that wipes
// the text just printed and leaves the position on row 23. The attribute 0x1F is colour 15 on
// background 1.
TEST_F(PrintTest, DoubleResultInTheOneRowWindowBlanksTheRow) {
  console::set_colours(con(), 15, 1);
  console::clear_screen(con());
  console::set_print_window(con(), 23, 23);
  console::print_string_item(con(), "X1 =", Separator::semicolon);
  console::print_number_item(con(), 2.0, Separator::line_end);
  EXPECT_TRUE(screen_is({.attribute = 0x1F}));
  EXPECT_EQ(position(), std::make_pair(23, 1));
}

class RedirectedPrintTest : public screen_test::ScreenFixture {
 protected:
  // The base constructor has already started a host with console output; this call replaces it
  // with one whose output is redirected.
  RedirectedPrintTest() { make_host({.output_console = false}); }
};

// The line position is counted from the characters written. After 79 of them, " 1 " needs 3 places
// where 1 is left, so a line break comes first; the 90 characters then get one too, since 3 are
// already on the line, but are not split at 80.
TEST_F(RedirectedPrintTest, ZonesAndTheFitRuleCountTheCharactersWritten) {
  console::print_string_item(con(), "", Separator::comma);
  console::print_string_item(con(), "title", Separator::line_end);
  console::print_number_item(con(), std::int16_t{3}, Separator::comma);
  console::print_number_item(con(), -0.25, Separator::line_end);
  const std::string long_text(79, 'x');
  console::print_string_item(con(), long_text, Separator::semicolon);
  console::print_number_item(con(), std::int16_t{1}, Separator::semicolon);      // does not fit
  console::print_string_item(con(), std::string(90, 'y'), Separator::line_end);  // no wrap
  // Unlike the screen checks, this comparison also sees trailing blanks, such as the one after
  // -.25.
  EXPECT_EQ(output(), std::string(14, ' ') + "title\r\n" + " 3            -.25 \r\n" + long_text +
                          "\r\n 1 \r\n" + std::string(90, 'y') + "\r\n");
  // Redirected output must leave the video page untouched.
  EXPECT_TRUE(screen_is({}));
}

}  // namespace
