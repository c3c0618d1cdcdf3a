// The display layer: adoption of the screen found, what the first screen operation settles,
// text mode and width, the cursor, and the restore at exit.
#include "console/display.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "errors/run_error.h"
#include "screen_fixture.h"

namespace {

using screen_test::expect_illegal_function_call;
using screen_test::ExpectedScreen;
using screen_test::rows_at;

// Tests that call unstarted_video() prepare the video and then start the console themselves; the
// others use the console the fixture made. display() returns a reference into the live console, so
// a test can also write the state, as the width checks do to pretend another adapter.
class DisplayTest : public screen_test::ScreenFixture {
 protected:
  // A host whose video is prepared by the test before the console adopts it.
  host::Video& unstarted_video() {
    // The second argument leaves console_start to the test. Adoption looks at the mode, cells and
    // cursor found at that moment, so they must be set between this call and console_start.
    make_host({}, false);
    return video();
  }
  console::DisplayState& display() { return con().display; }
};

TEST_F(DisplayTest, AdoptsTheEightyColumnColourScreenWithoutTouchingIt) {
  host::Video& v = unstarted_video();
  // Video coordinates count from 0 and console positions from 1: this cell shows in row 5 of the
  // expected picture, and the cursor set at {6, 9} is reported as (7, 10).
  v.set_cell(0, 4, 0, {'Q', 0x4E});
  v.set_cursor_position(0, {6, 9});
  console::console_start(con());

  EXPECT_EQ(display().mode, console::mode_record(console::TextVariant::colour80, true));
  EXPECT_EQ(display().mode.bios_mode, 3);
  EXPECT_EQ(display().mode.pages, 4);
  EXPECT_EQ(display().adapter, console::AdapterKind::vga);
  EXPECT_EQ(display().display, console::DisplayKind::analogue_colour);
  EXPECT_FALSE(display().mode_set_owed);
  EXPECT_FALSE(display().scroll_owed);
  EXPECT_FALSE(display().screen_used);
  EXPECT_EQ(position(), std::make_pair(7, 10));  // the cursor found, 1-based
  EXPECT_EQ(screen().window_top, 1);
  EXPECT_EQ(screen().window_bottom, 24);
  EXPECT_EQ(screen().attribute, 0x07);
  EXPECT_TRUE(screen().output_is_console);
  // No palette load and an unchanged cursor shape show that adoption only reads the screen;
  // changes wait for the first screen operation.
  EXPECT_EQ(v.palette_loads(), 0);
  EXPECT_EQ(v.cursor_shape(), (host::CursorShape{6, 7}));

  // The first screen operation loads the palette and hides the cursor, once.
  put_text("ab");
  EXPECT_TRUE(display().screen_used);
  EXPECT_EQ(v.palette_loads(), 1);
  EXPECT_EQ(v.cursor_shape(), console::hidden_cursor_shape);
  put_text("cd");
  EXPECT_EQ(v.palette_loads(), 1);
  // Printing went on from the cursor found, so nine blanks precede "abcd" in row 7, and the cell
  // that was there before the start keeps its character and colour.
  EXPECT_TRUE(screen_is({.rows = rows_at({{5, "Q"}, {7, "         abcd"}}),
                         .plane = rows_at({{5, "r"}}),
                         .legend = {{'r', 0x4E}}}));
}

// A graphics mode found is no screen to print on: the adoption owes mode 3, which the first
// screen operation sets (clearing the screen) before it prints from the top left.
TEST_F(DisplayTest, GraphicsModeFoundOwesTheTextModeUntilTheFirstScreenOperation) {
  host::Video& v = unstarted_video();
  v.set_mode(0x12);
  v.set_cell(0, 4, 0, {'Q', 0x4E});
  v.set_cursor_position(0, {6, 9});
  console::console_start(con());

  EXPECT_TRUE(display().mode_set_owed);
  // The record already describes mode 3 while the video still reports 0x12. Until the first screen
  // operation, mode_set_owed is what tells the two apart.
  EXPECT_EQ(display().mode.bios_mode, 3);
  // The cursor found is dropped here, because the owed mode set clears the screen and printing
  // starts at the top left.
  EXPECT_EQ(position(), std::make_pair(1, 1));
  EXPECT_EQ(v.bios_mode(), 0x12);  // nothing set yet
  EXPECT_EQ(v.cell(0, 4, 0).character, 'Q');

  put_text("ab");
  EXPECT_FALSE(display().mode_set_owed);
  EXPECT_EQ(v.bios_mode(), 3);
  EXPECT_EQ(v.visible_page(), 0);
  EXPECT_TRUE(screen_is({.rows = rows_at({{1, "ab"}})}));
}

TEST_F(DisplayTest, AdoptsRedirectedStandardOutput) {
  make_host({.output_console = false});
  EXPECT_FALSE(screen().output_is_console);
}

TEST_F(DisplayTest, CursorOnTheLastRowOwesOneScrollOfThePrintWindow) {
  host::Video& v = unstarted_video();
  // One letter per row, 'A' in row 1 to 'Y' in row 25, makes a scroll and its limits visible.
  for (int r = 0; r < 25; ++r) v.set_cell(0, r, 0, {static_cast<std::uint8_t>('A' + r), 0x07});
  v.set_cursor_position(0, {24, 0});
  console::console_start(con());
  EXPECT_TRUE(display().scroll_owed);
  // Video row 24 is row 25, below the print window that ends at row 24. The position is therefore
  // pulled up to row 24, column 1, and the missing line feed is remembered as an owed scroll.
  EXPECT_EQ(position(), std::make_pair(24, 1));
  EXPECT_EQ(v.cell(0, 0, 0).character, 'A');  // owed, not yet done

  put_text("x");  // rows 1..24 scroll, printing starts on row 24
  ExpectedScreen expected;
  // After one scroll 'A' is gone and rows 1 to 23 show 'B' to 'X'. Row 24 takes the new text, and
  // row 25 keeps its 'Y' because it lies outside the window.
  for (int r = 1; r <= 23; ++r) expected.rows.push_back(std::string(1, static_cast<char>('A' + r)));
  expected.rows.push_back("x");
  expected.rows.push_back("Y");
  EXPECT_TRUE(screen_is(expected));
  EXPECT_FALSE(display().scroll_owed);
}

TEST_F(DisplayTest, ClearBeforeTheOwedScrollGivesTheSameClearScreen) {
  host::Video& v = unstarted_video();
  v.set_cursor_position(0, {24, 0});
  console::console_start(con());
  // The attribute byte holds the background in its high half and the foreground in its low half: 1
  // * 16 + 15 = 0x1F.
  console::set_colours(con(), 15, 1, 0);
  console::clear_screen(con());
  EXPECT_TRUE(screen_is({.attribute = 0x1F}));
  EXPECT_EQ(position(), std::make_pair(1, 1));
}

TEST_F(DisplayTest, SelectTextModeOnTheSameModeChangesNothing) {
  console::set_colours(con(), 15, 1);
  console::clear_screen(con());
  put_text("kept");
  // The count is taken after the first screen operation, which loads the palette itself, so a
  // later difference could come only from select_text_mode.
  const int loads = video().palette_loads();
  console::select_text_mode(con(), 0);
  // Spelling out the values already in force must have the same effect as leaving them out: the
  // text, the colours and the position stay.
  console::select_text_mode(con(), 0, 1, 0, 0);
  EXPECT_EQ(position(), std::make_pair(1, 5));
  EXPECT_EQ(screen().attribute, 0x1F);
  EXPECT_EQ(video().palette_loads(), loads);
  EXPECT_TRUE(screen_is({.attribute = 0x1F, .rows = {"kept"}}));
}

// Modes 2 and 3 have the same 80 columns and differ in the colour flag alone. That difference is
// enough for select_text_mode to set the mode, which clears the screen and resets the colours and
// position.
TEST_F(DisplayTest, SelectTextModeFromColourOffSetsModeThree) {
  host::Video& v = unstarted_video();
  v.set_mode(2);
  v.set_cell(0, 3, 3, {'Z', 0x07});
  console::console_start(con());
  EXPECT_EQ(display().mode.bios_mode, 2);
  EXPECT_FALSE(display().mode_set_owed);  // the record matches what the BIOS reported

  console::set_colours(con(), 15, 1);
  put_text("abc");
  console::select_text_mode(con(), 0);
  EXPECT_EQ(v.bios_mode(), 3);
  EXPECT_EQ(display().mode.bios_mode, 3);
  EXPECT_EQ(screen().attribute, 0x07);  // colours back to 7 on 0
  EXPECT_EQ(screen().foreground, 7);
  EXPECT_EQ(screen().background, 0);
  EXPECT_EQ(position(), std::make_pair(1, 1));
  EXPECT_EQ(v.palette_loads(), 2);  // first screen operation, then the mode set
  EXPECT_TRUE(screen_is({}));
}

TEST_F(DisplayTest, SelectTextModeArgumentErrorsKeepTheMode) {
  const console::ModeRecord before = display().mode;
  expect_illegal_function_call([&] { console::select_text_mode(con(), std::nullopt); });
  expect_illegal_function_call([&] { console::select_text_mode(con(), 1); });
  // The 80-column, 25-row colour mode has 4 pages, numbered 0 to 3, so 4 is the first page number
  // out of range.
  expect_illegal_function_call([&] { console::select_text_mode(con(), 0, 1, 4); });
  expect_illegal_function_call([&] { console::select_text_mode(con(), 0, 1, 0, -1); });
  EXPECT_EQ(display().mode, before);
  // The arguments are checked before anything is touched: a refused call does not even count as
  // the first screen operation.
  EXPECT_FALSE(display().screen_used);
}

TEST_F(DisplayTest, SelectTextModeWithOtherPagesWritesThere) {
  console::select_text_mode(con(), 0, 1, 2, 2);
  EXPECT_EQ(display().working_page, 2);
  EXPECT_EQ(video().visible_page(), 2);
  put_text("p2");
  EXPECT_EQ(video().cell(2, 0, 0).character, 'p');
  // Page 0 stays blank, which shows that printing follows the working page and does not go to page
  // 0 by default.
  EXPECT_EQ(video().cell(0, 0, 0).character, ' ');
}

TEST_F(DisplayTest, SetWidthChecksItsArguments) {
  console::set_width(con(), 80);  // unchanged: nothing happens
  EXPECT_FALSE(display().screen_used);
  // Each pair has one unsupported value beside a valid one, so the columns and the rows are shown
  // to be checked separately.
  for (auto [columns, rows] : {std::pair{60, 25}, std::pair{80, 30}, std::pair{0, 25}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    // The init-captures copy the structured bindings into ordinary variables, since not every
    // compiler lets a lambda capture such bindings by name.
    expect_illegal_function_call([&, c = columns, r = rows] { console::set_width(con(), c, r); });
    EXPECT_EQ(display().mode.columns, 80);
  }
  con().display.adapter = console::AdapterKind::ega;  // 50 rows only on a VGA
  expect_illegal_function_call([&] { console::set_width(con(), 80, 50); });
  // The state is overwritten directly and the EGA adapter set above stays in force, so checks
  // added after this point run with both changes.
  con().display.mode = console::mode_record(console::TextVariant::monochrome80, true);
  expect_illegal_function_call([&] { console::set_width(con(), 40); });
}

TEST_F(DisplayTest, WideningAFortyColumnScreenAfterABlueClear) {
  host::Video& v = unstarted_video();
  v.set_mode(1);
  console::console_start(con());
  EXPECT_EQ(display().mode.variant, console::TextVariant::colour40);
  EXPECT_EQ(screen().width, 40);
  console::set_colours(con(), 15, 1, 0);
  console::clear_screen(con());
  put_text("narrow");

  console::set_width(con(), 80);
  EXPECT_EQ(v.bios_mode(), 3);
  EXPECT_EQ(screen().width, 80);
  EXPECT_EQ(screen().window_bottom, 24);
  EXPECT_EQ(position(), std::make_pair(1, 1));
  put_text("wide");  // the colours survive
  // The mode set wiped "narrow" and the blue background. Blue returns only in the four cells
  // printed since and across row 25, which is filled in the current colours although it lies below
  // the print window.
  EXPECT_TRUE(screen_is({.rows = {"wide"},
                         .plane = rows_at({{1, "bbbb"}, {25, std::string(80, 'b')}}),
                         .legend = {{'b', 0x1F}}}));
}

TEST_F(DisplayTest, CellRunMovesTheBiosCursorWordAfterTheRun) {
  put_text("hello");
  EXPECT_EQ(video().cursor_position(0), (host::CursorPosition{0, 5}));
  const std::string full(80, 'f');
  // Five characters are already on the row, so 75 more fill columns 6 to 80 and the cursor word
  // becomes 80, one past the last 0-based column. It is not wrapped to the next row.
  console::put_chars(con(), reinterpret_cast<const std::uint8_t*>(full.data()), 75);
  EXPECT_EQ(video().cursor_position(0), (host::CursorPosition{0, 80}));  // past the edge
  console::new_line(con());
  // The run starts at row 3, column 10 counted from 1 and covers columns 10 to 12. The cursor word
  // then holds 0-based column 12, just after the 'z'.
  console::write_cell_run(con(), {3, 10}, reinterpret_cast<const std::uint8_t*>("xyz"), 3, 0x2A);
  EXPECT_EQ(video().cursor_position(0), (host::CursorPosition{2, 12}));
  EXPECT_EQ(cell(3, 12), (host::Cell{'z', 0x2A}));
}

TEST_F(DisplayTest, CursorIsHiddenAtThePrintPositionAndShownInTheGivenShape) {
  put_text("abc");  // the first operation hides the cursor where printing was
  EXPECT_EQ(video().cursor_shape(), console::hidden_cursor_shape);
  console::show_cursor(con(), {7, 7});
  EXPECT_EQ(video().cursor_shape(), (host::CursorShape{7, 7}));
  EXPECT_EQ(video().cursor_position(0), (host::CursorPosition{0, 3}));
  // Moving the print column without printing shows that hide_cursor takes the place from the print
  // position: column 9 becomes 0-based column 8, not the 3 where the cursor was shown.
  screen().print_column = 9;
  console::hide_cursor(con());
  EXPECT_EQ(video().cursor_shape(), console::hidden_cursor_shape);
  EXPECT_EQ(video().cursor_position(0), (host::CursorPosition{0, 8}));
  // Hidden already: neither moved nor reshaped.
  video().set_cursor_position(0, {5, 5});
  console::hide_cursor(con());
  EXPECT_EQ(video().cursor_position(0), (host::CursorPosition{5, 5}));
}

TEST_F(DisplayTest, ExitDoesNothingWhenTheScreenWasNotUsed) {
  console::console_exit(con());
  EXPECT_EQ(video().palette_loads(), 0);
  EXPECT_EQ(video().cursor_shape(), (host::CursorShape{6, 7}));
}

TEST_F(DisplayTest, ExitAfterAnUnchangedModeKeepsTheRunsScreen) {
  console::set_colours(con(), 15, 1, 0);
  console::clear_screen(con());
  // The pair \r\n moves printing down two rows here, so "end" is expected in row 3 and the final
  // cursor at 0-based {2, 3}, just after it.
  put_text("result\r\n");
  put_text("end");
  // Turning the key line on gives the exit something to take away; its row is the only one whose
  // colours the exit changes.
  console::toggle_key_line(con());
  console::console_exit(con());

  EXPECT_EQ(screen().attribute, 0x07);
  EXPECT_FALSE(screen().key_line_shown);
  EXPECT_EQ(video().bios_mode(), 3);
  // The text and colours stay; the hidden key line's row is blanked in attribute 7.
  EXPECT_TRUE(screen_is({.attribute = 0x1F,
                         .rows = rows_at({{1, "result"}, {3, "end"}}),
                         .plane = rows_at({{25, std::string(80, 'g')}}),
                         .legend = {{'g', 0x07}}}));
  EXPECT_EQ(video().cursor_shape(), (host::CursorShape{6, 7}));  // the shape found
  EXPECT_EQ(video().cursor_position(0), (host::CursorPosition{2, 3}));
  // One load comes from the first screen operation and the second from the exit.
  EXPECT_EQ(video().palette_loads(), 2);
}

TEST_F(DisplayTest, ExitPutsBackAModeThatWasChanged) {
  host::Video& v = unstarted_video();
  v.set_mode(1);
  v.set_cursor_shape({9, 3});  // start below end: the normal shape is restored instead
  console::console_start(con());
  // Widening replaces the 40-column mode found at the start, so the exit has to set mode 1 again.
  // That clears the screen, and "gone" is lost, unlike after a run that kept its mode.
  console::set_width(con(), 80);
  put_text("gone");
  console::console_exit(con());
  EXPECT_EQ(v.bios_mode(), 1);
  EXPECT_EQ(v.columns(), 40);
  EXPECT_EQ(screen().width, 40);
  EXPECT_EQ(position(), std::make_pair(1, 1));
  EXPECT_TRUE(screen_is({}));
  EXPECT_EQ(v.cursor_shape(), (host::CursorShape{7, 7}));
}

TEST_F(DisplayTest, ModeRecordsOfTheVariants) {
  struct Case {
    console::TextVariant variant;
    bool colour;
    int rows;
    int bios_mode, columns, pages;
  };
  // The colour flag adds 1 to the mode number of the 40- and 80-column variants (0 to 1, 2 to 3).
  // More rows leave the number alone but lower the page count: 43 rows keep mode 3 with 2 pages
  // instead of 4.
  const Case cases[] = {
      {console::TextVariant::colour40, false, 25, 0, 40, 8},
      {console::TextVariant::colour40, true, 25, 1, 40, 8},
      {console::TextVariant::colour80, false, 25, 2, 80, 4},
      {console::TextVariant::colour80, true, 25, 3, 80, 4},
      {console::TextVariant::colour80, true, 43, 3, 80, 2},
      {console::TextVariant::monochrome80, false, 25, 7, 80, 1},
  };
  for (const Case& c : cases) {
    const console::ModeRecord record = console::mode_record(c.variant, c.colour, c.rows);
    EXPECT_EQ(record.bios_mode, c.bios_mode);
    EXPECT_EQ(record.columns, c.columns);
    EXPECT_EQ(record.pages, c.pages);
    // The expected flag comes from the low bit of the mode number, not from the argument. For
    // monochrome80 the argument is false, yet 7 & 1 is 1, so the record must say true.
    EXPECT_EQ(record.colour, (c.bios_mode & 1) != 0);
  }
}

}  // namespace
