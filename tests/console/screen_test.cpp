// The text screen: print position, wrap, scrolling in the print window, control codes, key
// line, colours, and the path to redirected standard output.
#include "console/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "errors/run_error.h"
#include "fp/random_draw.h"
#include "screen_fixture.h"

namespace {

using screen_test::expect_illegal_function_call;
using screen_test::ExpectedScreen;
using screen_test::rows_at;

constexpr std::uint8_t blue = 0x1F;

class ScreenTest : public screen_test::ScreenFixture {
 protected:
  // The run's screen: bright white on blue, cleared, window rows 1..24.
  void blue_screen() {
    console::set_colours(con(), 15, 1, 0);
    console::clear_screen(con());
  }

  // The screen after fill_rows() and some scrolling: rows[r - 1] is the row whose letters
  // row r shows, 0 for a row blanked in blue.
  ExpectedScreen filled_screen(const std::vector<int>& sources) {
    ExpectedScreen expected;
    expected.legend = {{'b', blue}};
    for (int source : sources) {
      expected.rows.push_back(source == 0 ? "" : filled_row(source));
      expected.plane.push_back(source == 0 ? std::string(80, 'b') : "");
    }
    return expected;
  }
};

std::vector<int> rows_from(int first, int last) {
  std::vector<int> rows;
  for (int r = first; r <= last; ++r) rows.push_back(r);
  return rows;
}

TEST_F(ScreenTest, ColoursAndClearPaintEveryCellBlue) {
  put_text("old text");
  blue_screen();
  EXPECT_TRUE(screen_is({.attribute = blue}));
  EXPECT_EQ(position(), std::make_pair(1, 1));
  EXPECT_EQ(screen().window_bottom, 24);
}

// The print position query counts column and row from 0, where the console's state counts
// from 1; the owed wrap stands at column 80 of the row it owes.
TEST_F(ScreenTest, PrintPositionCountsColumnAndRowFromZero) {
  blue_screen();
  put_text("ab\rxyz");
  const console::PrintPosition at = console::print_position(con());
  EXPECT_EQ(std::make_pair(at.row, at.column), std::make_pair(1, 3));
  EXPECT_EQ(position(), std::make_pair(2, 4));
  put_text(std::string(77, 'x'));
  const console::PrintPosition owed = console::print_position(con());
  EXPECT_EQ(std::make_pair(owed.row, owed.column), std::make_pair(1, 80));
}

TEST_F(ScreenTest, EightyCharactersOweTheWrapToTheNextCharacter) {
  const std::string line(80, 'x');
  put_text(line);
  EXPECT_EQ(position(), std::make_pair(1, 81));

  console::put_char(con(), 13);  // one new line, not two
  EXPECT_EQ(position(), std::make_pair(2, 1));

  put_text(line);
  put_text("y");  // the owed wrap first
  EXPECT_EQ(position(), std::make_pair(3, 2));
  EXPECT_TRUE(screen_is({.rows = {line, line, "y"}}));
}

TEST_F(ScreenTest, LineEndScrollsOnlyThePrintWindow) {
  struct Case {
    int top, bottom, row;
    std::vector<int> rows_after;  // which filled row each screen row shows, 0 blank
    int row_after;
  };
  auto join = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      // The one-row window of the coefficient entry is blanked, nothing else moves.
      {23, 23, 23, join(join(rows_from(1, 22), {0}), {24, 25}), 23},
      {1, 24, 24, join(join(rows_from(2, 24), {0}), {25}), 24},
      {1, 25, 25, join(rows_from(2, 25), {0}), 25},
      // A line end on row 25 outside the window is taken at the window's bottom row.
      {1, 24, 25, join(join(rows_from(2, 24), {0}), {25}), 24},
      // Inside the window above its bottom: the row moves, nothing scrolls.
      {1, 24, 10, rows_from(1, 25), 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("window " + std::to_string(c.top) + ".." + std::to_string(c.bottom) + ", row " +
                 std::to_string(c.row));
    make_host();
    console::set_colours(con(), 15, 1);
    fill_rows();
    console::set_print_window(con(), c.top, c.bottom);
    screen().print_row = static_cast<std::uint8_t>(c.row);
    screen().print_column = 5;
    console::new_line(con());
    EXPECT_TRUE(screen_is(filled_screen(c.rows_after)));
    EXPECT_EQ(position(), std::make_pair(c.row_after, 1));
  }
}

TEST_F(ScreenTest, PrintRowAboveTheWindowWalksDownWithoutScrolling) {
  fill_rows();
  console::set_print_window(con(), 20, 22);
  screen().print_row = 3;
  console::new_line(con());
  EXPECT_EQ(position(), std::make_pair(4, 1));
  EXPECT_TRUE(screen_is(filled_screen(rows_from(1, 25))));
}

TEST_F(ScreenTest, AdvanceRowMovesLikeALineEndButNeverScrolls) {
  fill_rows();
  screen().print_row = 24;  // the window's bottom row
  screen().print_column = 7;
  console::advance_row(con());
  EXPECT_EQ(position(), std::make_pair(24, 1));
  screen().print_row = 25;
  console::advance_row(con());
  EXPECT_EQ(position(), std::make_pair(24, 1));
  screen().print_row = 5;
  console::advance_row(con());
  EXPECT_EQ(position(), std::make_pair(6, 1));
  // With the whole screen as the window, the last row stays the last row.
  console::reset_print_window(con());
  screen().print_row = 25;
  console::advance_row(con());
  EXPECT_EQ(position(), std::make_pair(25, 1));
  EXPECT_TRUE(screen_is(filled_screen(rows_from(1, 25))));
}

TEST_F(ScreenTest, PrintWindowArgumentsOutOfRangeChangeNothing) {
  console::set_print_window(con(), 10, 20);
  screen().print_row = 12;
  screen().print_column = 3;
  const std::pair<int, int> bad[] = {{24, 23}, {0, 5}, {1, 26}, {-1, 3}};
  for (const auto& [top, bottom] : bad) {
    SCOPED_TRACE(std::to_string(top) + ", " + std::to_string(bottom));
    expect_illegal_function_call(
        [&, t = top, b = bottom] { console::set_print_window(con(), t, b); });
    EXPECT_EQ(screen().window_top, 10);
    EXPECT_EQ(screen().window_bottom, 20);
    EXPECT_EQ(position(), std::make_pair(12, 3));
  }
  console::set_print_window(con(), 23, 23);
  EXPECT_EQ(position(), std::make_pair(23, 1));
  console::reset_print_window(con());
  EXPECT_EQ(screen().window_top, 1);
  EXPECT_EQ(screen().window_bottom, 25);
  EXPECT_EQ(position(), std::make_pair(1, 1));
}

TEST_F(ScreenTest, TabWritesBlanksToTheNextStopOfEight) {
  struct Case {
    int from, to;
  };
  for (const Case c : {Case{1, 9}, Case{8, 9}, Case{9, 17}, Case{74, 81}, Case{80, 81}}) {
    SCOPED_TRACE("from column " + std::to_string(c.from));
    make_host();
    put_text(std::string(static_cast<std::size_t>(c.from - 1), 'x'));
    console::put_char(con(), 9);
    EXPECT_EQ(position(), std::make_pair(1, c.to));
    EXPECT_TRUE(screen_is({.rows = {std::string(static_cast<std::size_t>(c.from - 1), 'x')}}));
  }
  // With the wrap owed the blanks start on the next row.
  put_text("\t");
  EXPECT_EQ(position(), std::make_pair(2, 9));
}

TEST_F(ScreenTest, ControlCodesWithoutAFunctionShowAsGlyphs) {
  const std::string glyphs = "\x01\x08\x0E\x1B";
  put_text(glyphs);
  EXPECT_TRUE(screen_is({.rows = {glyphs}}));
  EXPECT_EQ(position(), std::make_pair(1, 5));
}

TEST_F(ScreenTest, BellRingsAndLeavesTheScreenAlone) {
  put_text("ab\a");
  EXPECT_EQ(host().presenter.bells, 1);
  EXPECT_EQ(position(), std::make_pair(1, 3));
  EXPECT_TRUE(screen_is({.rows = {"ab"}}));
}

TEST_F(ScreenTest, HomeAndFormFeedGoToTheWindowTop) {
  console::set_colours(con(), 14, 4);
  fill_rows();
  console::set_print_window(con(), 5, 10);
  put_text("zz\x0B");  // VT
  EXPECT_EQ(position(), std::make_pair(5, 1));
  put_text("\n\n\x0C");  // FF: the window and the last row blanked
  EXPECT_EQ(position(), std::make_pair(5, 1));
  ExpectedScreen expected{.legend = {{'r', 0x4E}}};
  for (int r = 1; r <= 25; ++r) {
    const bool blanked = (r >= 5 && r <= 10) || r == 25;
    expected.rows.push_back(blanked ? "" : filled_row(r));
    expected.plane.push_back(blanked ? std::string(80, 'r') : "");
  }
  EXPECT_TRUE(screen_is(expected));
}

TEST_F(ScreenTest, CursorMoveCodesStayInsideTheWindow) {
  struct Case {
    const char* name;
    int row, column;  // start, with the window at rows 5..10
    std::uint8_t code;
    int row_after, column_after;
  };
  const Case cases[] = {
      {"right", 7, 3, 28, 7, 4},
      {"right at the edge wraps", 7, 80, 28, 8, 1},
      {"right at the edge on the bottom row stays", 10, 80, 28, 10, 80},
      {"right with the wrap owed on the bottom row", 10, 81, 28, 10, 80},
      {"right at the edge outside the window stays", 20, 80, 28, 20, 80},
      {"left", 7, 3, 29, 7, 2},
      {"left at column 1 goes up", 7, 1, 29, 6, 80},
      {"left at column 1 on the top row stays", 5, 1, 29, 5, 1},
      {"left from the owed wrap", 7, 81, 29, 7, 80},
      {"up", 7, 3, 30, 6, 3},
      {"up on the top row", 5, 3, 30, 5, 3},
      {"up outside the window", 3, 3, 30, 3, 3},
      {"down", 7, 3, 31, 8, 3},
      {"down on the bottom row", 10, 3, 31, 10, 3},
      {"down outside the window", 20, 3, 31, 20, 3},
  };
  console::set_print_window(con(), 5, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen().print_row = static_cast<std::uint8_t>(c.row);
    screen().print_column = static_cast<std::uint8_t>(c.column);
    console::put_char(con(), c.code);
    EXPECT_EQ(position(), std::make_pair(c.row_after, c.column_after));
  }
  EXPECT_TRUE(screen_is({}));
}

TEST_F(ScreenTest, PutCharsGivesTheSameScreenAsCodeByCode) {
  // A text that crosses the right edge, holds a glyph code and a TAB, a line end and a bell.
  std::string text(75, 'a');
  text += "bcdefgh\x01ij\tk\rlm\an";
  test::ConsoleHost by_code;
  console::console_start(by_code.con);
  console::set_colours(by_code.con, 2, 7);
  for (char c : text) console::put_char(by_code.con, static_cast<std::uint8_t>(c));

  console::set_colours(con(), 2, 7);
  console::put_chars(con(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  EXPECT_TRUE(screen_matches(
      video(), ExpectedScreen{.attribute = 0x07,
                              .rows = {std::string(75, 'a') + "bcdef", "gh\x01ij   k", "lmn"},
                              .plane = {std::string(80, 'g'), std::string(9, 'g'), "ggg"},
                              .legend = {{'g', 0x72}}}));
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      ASSERT_EQ(video().cell(0, r, c), by_code.video.cell(0, r, c)) << r + 1 << "," << c + 1;
  EXPECT_EQ(position(), std::make_pair(3, 4));
  EXPECT_EQ(host().presenter.bells, 1);
}

TEST_F(ScreenTest, KeyLineShowsTheKeyNumbersOnTheLastRow) {
  const std::string keys =
      "1       2       3       4       5       6       7       8       9       10";
  blue_screen();
  put_text("abc");
  console::toggle_key_line(con());
  EXPECT_EQ(position(), std::make_pair(1, 4));  // printing is not disturbed
  EXPECT_TRUE(screen_is({.attribute = blue, .rows = rows_at({{1, "abc"}, {25, keys}})}));

  console::reset_print_window(con());
  EXPECT_EQ(screen().window_bottom, 24);
  expect_illegal_function_call([&] { console::set_print_window(con(), 23, 25); });

  console::set_colours(con(), 0, 7);
  console::clear_screen(con());  // rows 1..24 blanked, the key line drawn in the attribute
  EXPECT_TRUE(screen_is({.attribute = 0x70, .rows = rows_at({{25, keys}})}));

  console::toggle_key_line(con());
  EXPECT_TRUE(screen_is({.attribute = 0x70}));
  console::reset_print_window(con());
  EXPECT_EQ(screen().window_bottom, 25);
}

TEST_F(ScreenTest, KeyLineOnAFortyColumnScreenHasFiveFields) {
  console::set_width(con(), 40);
  console::toggle_key_line(con());
  EXPECT_TRUE(screen_is({.rows = rows_at({{25, "1       2       3       4       5"}})}));
}

TEST_F(ScreenTest, LineEntryShowsControlCodesAsGlyphs) {
  screen().line_entry_in_progress = true;
  put_text(
      "a\a\t\n\x1C"
      "b");
  EXPECT_EQ(host().presenter.bells, 0);
  EXPECT_TRUE(screen_is({.rows = {"a\a\t\n\x1C"
                                  "b"}}));
  put_text("\r");  // the line end still moves to the next row
  EXPECT_EQ(position(), std::make_pair(2, 1));
}

TEST_F(ScreenTest, LineEntryPrefixCodeDecidesWhatTheNextCodeDoes) {
  screen().line_entry_in_progress = true;
  put_text("ab\xFF\xFF");  // FFh FFh: the glyph FFh
  EXPECT_TRUE(screen_is({.rows = {"ab\xFF"}}));
  EXPECT_EQ(position(), std::make_pair(1, 4));

  console::put_char(con(), 0xFF);  // the prefix waits across calls, writing nothing
  EXPECT_TRUE(screen_is({.rows = {"ab\xFF"}}));
  console::put_char(con(), 0x08);  // backspace: one left, that cell blanked
  EXPECT_TRUE(screen_is({.rows = {"ab"}}));
  EXPECT_EQ(position(), std::make_pair(1, 3));

  put_text("\xFF\x07");  // performs the bell
  EXPECT_EQ(host().presenter.bells, 1);
  put_text("\xFF\x41");  // any other code writes nothing
  put_text("\xFF\x1D");  // cursor left
  EXPECT_EQ(position(), std::make_pair(1, 2));
  put_text("\xFF\x15");  // toggles the key line
  EXPECT_TRUE(screen().key_line_shown);
  put_text("\xFF\x09");  // tab
  EXPECT_EQ(position(), std::make_pair(1, 9));
  EXPECT_EQ(cell(1, 2).character, ' ');

  screen().print_column = 1;
  put_text("\xFF\x08");  // backspace at column 1: nothing
  EXPECT_EQ(position(), std::make_pair(1, 1));
  EXPECT_EQ(cell(1, 1).character, 'a');
}

TEST_F(ScreenTest, ColoursOutOfRangeRaiseAndChangeNothing) {
  console::set_colours(con(), 14, 2, 3);
  const std::uint8_t attribute = screen().attribute;
  const std::optional<int> none;
  const std::optional<int> bad[][3] = {
      {32, none, none}, {-1, none, none},   {none, 16, none}, {none, -1, none},
      {none, none, 16}, {none, none, none}, {15, 1, 16},
  };
  for (const auto& args : bad) {
    expect_illegal_function_call([&] { console::set_colours(con(), args[0], args[1], args[2]); });
    EXPECT_EQ(screen().attribute, attribute);
    EXPECT_EQ(screen().foreground, 14);
    EXPECT_EQ(screen().background, 2);
  }
}

TEST_F(ScreenTest, ColoursMakeTheAttribute) {
  struct Case {
    std::optional<int> foreground, background;
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {15, 1, 0x1F},
      {std::nullopt, 4, 0x4F},   // the foreground kept
      {20, std::nullopt, 0xC4},  // 16 and above blink
      {16, 1, 0x90},             // the first blinking one: black on blue
      {31, std::nullopt, 0x9F},  // the last: bright white
      {15, std::nullopt, 0x1F},  // the last steady one
      {7, 9, 0x17},              // background 8..15 takes its low three bits
  };
  for (const Case& c : cases) {
    console::set_colours(con(), c.foreground, c.background);
    EXPECT_EQ(screen().attribute, c.attribute);
  }
  blue_screen();
  put_text("x");
  console::set_colours(con(), 0, 7);  // cells already written keep their attribute
  EXPECT_EQ(cell(1, 1), (host::Cell{'x', blue}));
}

TEST_F(ScreenTest, BorderReachesOnlyCgaTypeAndMonochromeDisplays) {
  console::set_colours(con(), 15, 1, 5);  // analogue colour: validated, no effect
  EXPECT_EQ(screen().border, 0);
  EXPECT_EQ(video().border(), 0);

  con().display.display = console::DisplayKind::cga_colour;
  console::set_colours(con(), 15, 1, 5);
  EXPECT_EQ(screen().border, 5);
  EXPECT_EQ(video().border(), 5);
  console::set_colours(con(), 15, 9);  // border kept, 16 added for a bright background
  EXPECT_EQ(video().border(), 21);
}

TEST_F(ScreenTest, MonochromeModeOnAnEgaKeepsOnlyReverseVideoBackgrounds) {
  con().display.adapter = console::AdapterKind::ega;
  con().display.mode = console::mode_record(console::TextVariant::monochrome80, true);
  console::set_colours(con(), 7, 1);
  EXPECT_EQ(screen().attribute, 0x07);
  EXPECT_EQ(screen().background, 0);
  console::set_colours(con(), 0, 7);  // reverse video stays
  EXPECT_EQ(screen().attribute, 0x70);
  con().display.adapter = console::AdapterKind::vga;
  console::set_colours(con(), 7, 1);
  EXPECT_EQ(screen().attribute, 0x17);
}

class RedirectedScreenTest : public screen_test::ScreenFixture {
 protected:
  RedirectedScreenTest() { make_host({.output_console = false}); }
};

TEST_F(RedirectedScreenTest, LinesGoToStandardOutputWithCrLfAndNoWrap) {
  EXPECT_FALSE(screen().output_is_console);
  const std::string line(100, 'x');
  put_text(line + "\r" + "a\nb");
  console::new_line(con());
  EXPECT_EQ(output(), line + "\r\na\r\nb\r\n");
  EXPECT_TRUE(screen_is({}));  // nothing reached the screen
  EXPECT_EQ(console::print_position(con()).column, 0);
}

TEST_F(RedirectedScreenTest, CountedColumnIsThePrintPosition) {
  struct Case {
    std::string text;
    int column;  // 0-based, as the print position query gives it
  };
  const Case cases[] = {
      {"abc", 3},
      {"abc\x0B", 0},  // 10..13 go back to column 1
      {"ab\x0C"
       "d",
       1},
      {"ab\td", 9},  // a TAB goes to the next stop of 8
      {"\x01\x07", 2},
      {std::string(300, 'y'), 254},  // the 8-bit column stops at 255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 10));
    make_host({.output_console = false});
    console::put_chars(con(), reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size());
    EXPECT_EQ(console::print_position(con()).column, c.column);
    EXPECT_EQ(output(), c.text);
  }
}

// Text without the codes 9..13 goes out in one piece, other text code run by code run: the
// bytes and the counted column do not depend on how the text is cut into calls, and a text
// without those codes gives the same through put_chars_without_line_codes, and with a line
// end through put_chars_and_line_end.
TEST_F(RedirectedScreenTest, OutputDoesNotDependOnHowTheTextIsCut) {
  fp_test::RandomDraw draw(fp_test::env_number("MTXSOLVE_SCREEN_SEED", 7));
  const std::string codes = std::string("ab 1.-\x01\x07\x08\xff\t\n\x0b\x0c\r", 15);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    const std::uint32_t length = draw.chance(5) ? draw.below(400) : draw.below(20);
    for (std::uint32_t k = 0; k < length; ++k)
      text += draw.chance(draw.chance(2) ? 3 : 40)
                  ? codes[draw.below(static_cast<std::uint32_t>(codes.size()))]
                  : 'x';
    SCOPED_TRACE(text);
    const bool line_codes = text.find_first_of("\t\n\x0b\x0c\r") != std::string::npos;
    std::string outputs[4];
    int columns[4];
    for (int way = 0; way < (line_codes ? 3 : 4); ++way) {
      make_host({.output_console = false});
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
      if (way == 3) {
        console::put_chars_without_line_codes(con(), bytes, text.size());
      } else if (way == 0) {
        console::put_chars(con(), bytes, text.size());
      } else if (way == 1) {
        for (std::size_t k = 0; k < text.size(); ++k) console::put_char(con(), bytes[k]);
      } else {
        for (std::size_t k = 0; k < text.size();) {
          const std::size_t piece = std::min<std::size_t>(1 + draw.below(9), text.size() - k);
          console::put_chars(con(), bytes + k, piece);
          k += piece;
        }
      }
      outputs[way] = output();
      columns[way] = console::print_position(con()).column;
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);
    EXPECT_EQ(columns[1], columns[0]);
    EXPECT_EQ(columns[2], columns[0]);
    if (!line_codes) {
      EXPECT_EQ(outputs[3], outputs[0]);
      EXPECT_EQ(columns[3], columns[0]);
      make_host({.output_console = false});
      console::put_chars_and_line_end(con(), reinterpret_cast<const std::uint8_t*>(text.data()),
                                      text.size());
      EXPECT_EQ(output(), outputs[0] + "\r\n");
      EXPECT_EQ(console::print_position(con()).column, 0);
    }
  }
}

TEST_F(RedirectedScreenTest, WindowCallsAreIgnoredWhileColoursAndClearsActOnTheScreen) {
  console::set_print_window(con(), 23, 23);
  console::set_print_window(con(), 0, 99);  // not even checked
  EXPECT_EQ(screen().window_top, 1);
  EXPECT_EQ(screen().window_bottom, 24);
  console::reset_print_window(con());
  EXPECT_EQ(screen().window_bottom, 24);
  console::set_colours(con(), 15, 1);
  console::clear_screen(con());
  EXPECT_TRUE(screen_is({.attribute = blue}));
  EXPECT_EQ(output(), "");
}

}  // namespace
