// Line entry: the line editor's keys on the in-memory screen (the line returned and the
// cells shown), the entry statement's messages, and redirected standard input and output.
#include "console/line_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/display.h"
#include "console/noting_keys.h"
#include "console/print.h"
#include "console/screen.h"
#include "errors/run_error.h"
#include "fp/random_draw.h"
#include "screen_fixture.h"

namespace {

using screen_test::ExpectedScreen;
using screen_test::rows_at;
using test::NotingHost;

// Keystroke words (scan code high, character low).
constexpr std::uint16_t enter = 0x1C0D, esc = 0x011B, backspace = 0x0E08, tab = 0x0F09;
constexpr std::uint16_t ctrl_t = 0x1414;
constexpr std::uint16_t ctrl_g = 0x2207, ctrl_j = 0x240A, ctrl_backspace = 0x0E7F;
constexpr std::uint16_t ctrl_b = 0x3002, ctrl_f = 0x2106, ctrl_k = 0x250B, ctrl_n = 0x310E;
constexpr std::uint16_t ctrl_e = 0x1205, ctrl_u = 0x1615, ctrl_r = 0x1312, ctrl_h = 0x2308;
constexpr std::uint16_t ctrl_backslash = 0x2B1C, ctrl_bracket = 0x1B1D, ctrl_a = 0x1E01;
constexpr std::uint16_t left = 0x4B00, right = 0x4D00, up = 0x4800, down = 0x5000;
constexpr std::uint16_t home = 0x4700, end_key = 0x4F00, ins = 0x5200, del = 0x5300;
constexpr std::uint16_t ctrl_left = 0x7300, ctrl_right = 0x7400, ctrl_end = 0x7500;
constexpr std::uint16_t ctrl_home = 0x7700, ctrl_pgdn = 0x7600, pgup = 0x4900;
constexpr std::uint16_t alt_a = 0x1E00, f1 = 0x3B00, f12 = 0x8600, shift_f11 = 0x8700;
constexpr std::uint16_t shift_tab = 0x0F00, shift_f1 = 0x5400;

// A key script entry: a text typed character by character, or one keystroke word.
struct Key {
  Key(const char* text_) : text(text_) {}
  Key(std::uint16_t word_) : word(word_) {}
  std::string text;
  std::uint16_t word = 0;
};
using Keys = std::vector<Key>;

void push_keys(host::ScriptedKeys& keys, const Keys& script) {
  for (const Key& key : script) {
    if (key.text.empty()) {
      keys.push(key.word);
    } else {
      keys.type(key.text.c_str());
    }
  }
}

class LineEntryTest : public screen_test::ScreenFixture {
 protected:
  // Runs the editor on the script (Enter appended) and returns the line.
  std::string edit(const Keys& script) {
    push_keys(host().keys, script);
    host().keys.push(enter);
    const std::size_t length = console::edit_line(con(), buffer);
    EXPECT_EQ(buffer[length], 0);
    return std::string(reinterpret_cast<const char*>(buffer), length);
  }
  int bells() const { return const_cast<LineEntryTest*>(this)->host().presenter.bells; }
  // Both handles redirected or not, with the console's flags as start-up sets them.
  void make_redirected_host(bool input_console, bool output_console) {
    make_host({.input_console = input_console, .output_console = output_console});
    con().keyboard.input_is_console = input_console;
  }
  void set_input(std::string bytes) { host().handles.input = std::move(bytes); }

  std::uint8_t buffer[console::line_limit + 1] = {};
};

// --- Editing keys -----------------------------------------------------------------------

struct EditCase {
  const char* name;
  Keys keys;
  std::string line;
  int bells = 0;
};

// Every case starts at row 1, column 1: the screen row must show exactly the line (old text
// blanked), and Enter must leave the print position just after it.
TEST_F(LineEntryTest, EditingKeysGiveTheLineAndTheScreen) {
  const std::vector<EditCase> cases = {
      {"typing", {"abc"}, "abc"},
      {"home then overwrite", {"abcd", home, "xy"}, "xycd"},
      {"insert, then home ends insert mode", {"abcd", home, ins, "xy", home, "Z"}, "Zyabcd"},
      {"ctrl-r toggles insert like ins", {"abcd", ctrl_k, ctrl_r, "x"}, "xabcd"},
      {"backspace at the end deletes the last", {"123", backspace}, "12"},
      {"backspace at the start deletes the first", {"123", home, backspace}, "23"},
      {"backspace in the middle", {"123", left, backspace}, "13"},
      {"ctrl-h is backspace", {"123", ctrl_h}, "12"},
      {"backspace on an empty line does nothing", {backspace, "a"}, "a"},
      {"backspace keeps insert mode", {"abc", left, ins, backspace, "x"}, "axc"},
      {"left at the start does nothing", {"123", home, left, "X"}, "X23"},
      {"right at the end types a blank", {"ab", right, "c"}, "ab c"},
      {"right in the middle moves", {"abc", home, right, "X"}, "aXc"},
      {"ctrl-backslash and ctrl-bracket move",
       {"abc", ctrl_bracket, ctrl_bracket, ctrl_backslash, "X"},
       "abX"},
      {"tab at index 3 types 5 blanks", {"abc", tab, "X"}, "abc     X"},
      {"tab at index 8 types 8 blanks", {"abcdefgh", tab, "X"}, "abcdefgh        X"},
      {"tab overwrites in overwrite mode", {"abcdefghij", home, tab}, "        ij"},
      {"tab inserts in insert mode", {"ab", home, ins, tab}, "        ab"},
      {"esc erases the line", {"abc", esc}, ""},
      {"esc then typing", {"abcdef", left, left, esc, "x"}, "x"},
      {"ctrl-u erases the line", {"abc", ctrl_u, "d"}, "d"},
      {"ctrl-end erases to the end", {"abcdef", home, right, right, ctrl_end}, "ab"},
      {"ctrl-e erases to the end", {"abcdef", left, left, ctrl_e}, "abcd"},
      {"ctrl-left moves to the last word", {"12 34", ctrl_left, "X"}, "12 X4"},
      {"ctrl-left twice moves to the first word", {"12 34", ctrl_left, ctrl_left, "X"}, "X2 34"},
      {"ctrl-b is ctrl-left", {"ab.,cd", ctrl_b, ctrl_b, "X"}, "Xb.,cd"},
      {"ctrl-right moves to the next word", {"12 34", home, ctrl_right, "X"}, "12 X4"},
      {"ctrl-right from the last word goes to the end",
       {"12 34", home, ctrl_f, ctrl_f, "X"},
       "12 34X"},
      {"end after home", {"abc", home, end_key, "d"}, "abcd"},
      {"ctrl-n is end", {"abc", home, ctrl_n, "d"}, "abcd"},
      {"del deletes under the cursor", {"abc", home, del}, "bc"},
      {"del at the end does nothing", {"abc", del}, "abc"},
      {"ctrl-j does nothing", {"ab", ctrl_j, "c"}, "abc"},
      {"f1 and f12 do nothing", {"ab", f1, f12, "c"}, "abc"},
      {"refused keys ring",
       {"ab", up, down, ctrl_g, alt_a, pgup, ctrl_home, ctrl_pgdn, shift_f11, shift_tab, shift_f1,
        "c"},
       "abc",
       10},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    make_host();
    EXPECT_EQ(edit(c.keys), c.line);
    EXPECT_EQ(bells(), c.bells);
    EXPECT_TRUE(screen_is({.rows = {c.line}}));
    EXPECT_EQ(position(), std::make_pair(1, 1 + static_cast<int>(c.line.size())));
    EXPECT_FALSE(screen().line_entry_in_progress);
  }
}

// The control characters that stay characters are typed into the line and shown as glyphs,
// as are Ctrl-Backspace (7Fh) and FFh (written as FFh FFh, shown once).
TEST_F(LineEntryTest, ControlCharactersShowAsGlyphs) {
  const std::string line =
      edit({ctrl_a, 0x2004, 0x1811, 0x1F13, 0x2C1A, ctrl_backspace, 0x00FF, "z"});
  EXPECT_EQ(line, "\x01\x04\x11\x13\x1A\x7F\xFFz");
  for (std::size_t i = 0; i < line.size(); ++i)
    EXPECT_EQ(cell(1, static_cast<int>(i) + 1).character, static_cast<std::uint8_t>(line[i]));
  EXPECT_EQ(cell(1, 9).character, ' ');
  EXPECT_EQ(bells(), 0);
}

// An FFh in the middle survives redraws: cursor right, and a redraw from before it.
TEST_F(LineEntryTest, CharacterFFIsRedrawnAsOneGlyph) {
  EXPECT_EQ(edit({"a", 0x00FF, "b", home, right, right, left, left, del}),
            "\xFF"
            "b");
  EXPECT_TRUE(screen_is({.rows = {"\xFF"
                                  "b"}}));
}

// --- The 255-character limit --------------------------------------------------------------

TEST_F(LineEntryTest, LineHoldsAtMost255Characters) {
  const std::string full(255, 'a');
  // 255 typed, then one more after a command applied them: refused with the bell.
  EXPECT_EQ(edit({full.c_str(), left, right, "b"}), full);
  EXPECT_EQ(bells(), 1);

  // Overwriting a character of a full line is still accepted.
  make_host();
  EXPECT_EQ(edit({full.c_str(), home, "b"}), "b" + full.substr(1));
  EXPECT_EQ(bells(), 0);

  // Inserting into a full line is refused.
  make_host();
  EXPECT_EQ(edit({full.c_str(), home, ins, "b"}), full);
  EXPECT_EQ(bells(), 1);

  // A tab that would pass the limit is refused whole.
  make_host();
  const std::string almost(250, 'a');
  EXPECT_EQ(edit({almost.c_str(), tab}), almost);
  EXPECT_EQ(bells(), 1);
}

// Typed-ahead characters are applied in groups of 16; a group that would pass the limit is
// dropped whole, so 256 characters typed ahead leave the 240 of the first 15 groups.
TEST_F(LineEntryTest, GroupThatWouldPassTheLimitIsDroppedWhole) {
  EXPECT_EQ(edit({std::string(256, 'q').c_str()}), std::string(240, 'q'));
  EXPECT_EQ(bells(), 1);
}

// The same with both handles redirected and the whole line read ahead, ended by CR: the
// 16-character groups and the limit hold as for typed keys.
TEST_F(LineEntryTest, RedirectedLineKeepsTheGroupsAtTheLimit) {
  struct Case {
    std::size_t typed, kept;
    int bells;
    std::uint64_t redraws;
  };
  for (const Case& c : {Case{255, 255, 0, 17}, Case{256, 240, 1, 16}, Case{16, 16, 0, 2},
                        Case{17, 17, 0, 3}, Case{0, 0, 0, 1}}) {
    SCOPED_TRACE(c.typed);
    make_redirected_host(false, false);
    set_input(std::string(c.typed, '7') + "\r");
    host().handles.read_ahead = c.typed + 1;
    const std::uint64_t before = con().line_entry.redraws;
    EXPECT_EQ(console::edit_line(con(), buffer), c.kept);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer)), std::string(c.kept, '7'));
    EXPECT_EQ(bells(), c.bells);
    EXPECT_EQ(con().line_entry.redraws - before, c.redraws);
  }
}

// --- Redraws ------------------------------------------------------------------------------

// Characters typed ahead are applied 16 at a time, one redraw each; Enter redraws once more.
TEST_F(LineEntryTest, TypedAheadCharactersAreAppliedInGroupsOf16) {
  const std::uint64_t before = con().line_entry.redraws;
  EXPECT_EQ(edit({std::string(255, '7').c_str()}).size(), 255u);
  EXPECT_EQ(con().line_entry.redraws - before, 16u + 1u);
}

// --- Wrapping -----------------------------------------------------------------------------

TEST_F(LineEntryTest, LongLineWrapsOntoFollowingRows) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('0' + i % 10);
  EXPECT_EQ(edit({text.c_str()}), text);
  EXPECT_TRUE(screen_is({.rows = {text.substr(0, 80), text.substr(80)}}));
  EXPECT_EQ(position(), std::make_pair(2, 21));
}

// Editing at the start of a line that wraps redraws every row it covers.
TEST_F(LineEntryTest, InsertAtTheStartShiftsTheWrappedRows) {
  const std::string text(85, 'x');
  EXPECT_EQ(edit({text.c_str(), home, ins, "AB"}), "AB" + text);
  EXPECT_TRUE(screen_is({.rows = {"AB" + std::string(78, 'x'), std::string(7, 'x')}}));
}

// A line started at column 71: Backspace at the start of the second row's text removes the
// character in column 80 of the row above, and the cursor steps back there.
TEST_F(LineEntryTest, BackspaceAcrossARowBoundary) {
  screen().print_column = 71;
  EXPECT_EQ(edit({"0123456789X", left, backspace, "Y"}), "012345678Y");
  EXPECT_TRUE(screen_is({.rows = {std::string(70, ' ') + "012345678Y"}}));
  // The Y overwrote the X in column 80; Enter then took the wrap fix: the cursor stands at
  // column 1 of row 2.
  EXPECT_EQ(position(), std::make_pair(2, 1));
}

// A line whose last character lands in column 80: the wrap fix writes a blank at column 1
// of the next row and the cursor stands there.
TEST_F(LineEntryTest, WrapFixAtColumn80) {
  const std::string text(80, 'w');
  EXPECT_EQ(edit({text.c_str()}), text);
  EXPECT_EQ(position(), std::make_pair(2, 1));
  EXPECT_TRUE(screen_is({.rows = {text}}));
}

// An entry that begins past the right edge (the prompt filled column 80) starts at column 1
// of the next row.
TEST_F(LineEntryTest, EntryStartingPastTheRightEdgeStartsOnTheNextRow) {
  put_text(std::string(80, 'p'));
  ASSERT_EQ(position(), std::make_pair(1, 81));
  EXPECT_EQ(edit({"ab"}), "ab");
  EXPECT_TRUE(screen_is({.rows = {std::string(80, 'p'), "ab"}}));
}

// On the bottom row of the window a wrap scrolls the window; stepping back across the row
// boundary then finds the scrolled text on the row above.
TEST_F(LineEntryTest, WrapOnTheBottomRowScrollsTheWindow) {
  screen().print_row = 24;
  const std::string text = std::string(80, 'a') + "b";
  EXPECT_EQ(edit({text.c_str(), left, backspace}), std::string(79, 'a') + "b");
  EXPECT_TRUE(screen_is({.rows = rows_at({{23, std::string(79, 'a') + "b"}})}));
  EXPECT_EQ(position(), std::make_pair(24, 1));
}

// --- Key line and insert mode ---------------------------------------------------------------

TEST_F(LineEntryTest, CtrlTShowsAndHidesTheKeyLineAndKeepsTheLine) {
  std::string keys_row(80, ' ');
  for (int k = 1; k <= 9; ++k)
    keys_row[static_cast<std::size_t>(8 * (k - 1))] = static_cast<char>('0' + k);
  keys_row.replace(72, 2, "10");
  EXPECT_EQ(edit({"abc", home, ins, ctrl_t, "x"}), "xabc");  // insert mode kept
  EXPECT_TRUE(screen_is({.rows = rows_at({{1, "xabc"}, {25, keys_row}})}));
  EXPECT_TRUE(screen().key_line_shown);

  make_host();
  EXPECT_EQ(edit({"abc", left, ctrl_t, ctrl_t, "x"}), "abx");  // cursor kept
  EXPECT_TRUE(screen_is({.rows = {"abx"}}));
  EXPECT_FALSE(screen().key_line_shown);
}

// --- Entry statement --------------------------------------------------------------------------

class EntryStatementTest : public LineEntryTest {
 protected:
  void enter_integer(const Keys& script) {
    push_keys(host().keys, script);
    const console::EntryTarget target{console::TargetType::integer, &n, nullptr};
    console::entry_statement(con(), "", {}, {&target, 1});
  }
  std::int16_t n = -1;
};

TEST_F(EntryStatementTest, AcceptedLineStoresTheValueAndEndsTheLine) {
  console::print_string_item(con(), "N = ", console::Separator::semicolon);
  enter_integer({"3", enter});
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(screen_is({.rows = {"N = ? 3"}}));
  EXPECT_EQ(position(), std::make_pair(2, 1));
}

TEST_F(EntryStatementTest, EmptyLineStoresZero) {
  enter_integer({enter});
  EXPECT_EQ(n, 0);
}

// Rejections in a normal window: the messages on their own rows, then "? " again.
TEST_F(EntryStatementTest, RejectedLinesAreAnsweredWithRedoFromStart) {
  struct Case {
    const char* typed;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"abc", {"N? abc", "", "Redo from start", "? 7"}},
      {"1,2", {"N? 1,2", "", "Redo from start", "? 7"}},
      {"40000", {"N? 40000", "", "Overflow", "Redo from start", "? 7"}},
      {"2.5%", {"N? 2.5%", "", "Type mismatch", "Redo from start", "? 7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    make_host();
    n = -1;
    put_text("N");
    enter_integer({c.typed, enter, "7", enter});
    EXPECT_EQ(n, 7);
    EXPECT_TRUE(screen_is({.rows = c.rows}));
  }
}

// A line that is long enough to wrap: the line end is written from the end of the entered
// text even when Enter is pressed on its first row, so the next output starts below it.
TEST_F(EntryStatementTest, LineEndIsWrittenFromTheEndOfTheText) {
  std::string text = "1" + std::string(99, ' ');
  enter_integer({text.c_str(), home, enter});
  EXPECT_EQ(n, 1);
  EXPECT_EQ(position(), std::make_pair(3, 1));
}

// Values are separated by commas; nothing is stored unless the whole line converts (the
// rejected lines here would each have stored the first target). The input then runs out.
TEST_F(EntryStatementTest, NothingIsStoredBeforeTheWholeLineConverts) {
  std::int16_t first = -1;
  double second = -1;
  const console::EntryTarget targets[] = {
      {console::TargetType::integer, &first, nullptr},
      {console::TargetType::real, nullptr, &second},
  };
  make_redirected_host(false, true);
  set_input("5,1E999\r6\r");
  EXPECT_THROW(console::entry_statement(con(), "", {}, targets), errors::RunError);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(second, -1);
  EXPECT_TRUE(screen_is({.rows = {"? 5,1E999", "", "Overflow", "Redo from start", "? 6", "",
                                  "Redo from start", "? "}}));

  make_host();
  push_keys(host().keys, {"8 , 2.5", enter});
  console::entry_statement(con(), "", {}, targets);
  EXPECT_EQ(first, 8);
  EXPECT_EQ(second, 2.5);
}

// A line of 255 characters holds at most 256 values: 255 commas give 256 empty values, which
// fill 256 targets and are one too few for 257.
TEST_F(EntryStatementTest, ALineHoldsAtMostOneValueMoreThanItsCommas) {
  for (const std::size_t count : {256u, 257u}) {
    SCOPED_TRACE(count);
    std::vector<std::int16_t> values(count, -1);
    std::vector<console::EntryTarget> targets;
    for (std::int16_t& v : values) targets.push_back({console::TargetType::integer, &v, nullptr});
    make_redirected_host(false, false);
    set_input(std::string(console::line_limit, ',') + "\n");
    if (count == 256) {
      console::entry_statement(con(), "", {}, targets);
      EXPECT_EQ(values, std::vector<std::int16_t>(count, 0));
    } else {
      EXPECT_THROW(console::entry_statement(con(), "", {}, targets), errors::RunError);
      EXPECT_EQ(values, std::vector<std::int16_t>(count, -1));
      EXPECT_NE(output().find("Redo from start"), std::string::npos);
    }
  }
}

// The prompt and "? " wrap at the right edge without the fit rule; the options suppress
// "? " and the line end.
TEST_F(EntryStatementTest, PromptAndOptions) {
  screen().print_column = 79;
  push_keys(host().keys, {"4", enter});
  const console::EntryTarget target{console::TargetType::integer, &n, nullptr};
  console::entry_statement(con(), "Count", {}, {&target, 1});
  EXPECT_TRUE(screen_is({.rows = {std::string(78, ' ') + "Co", "unt? 4"}}));

  make_host();
  push_keys(host().keys, {"5", enter});
  console::entry_statement(con(), "", {.no_question_mark = true, .stay_on_line = true},
                           {&target, 1});
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(screen_is({.rows = {"5"}}));
  EXPECT_EQ(position(), std::make_pair(1, 2));
}

// In the one-row window every line end blanks row 23: the messages are written and blanked
// there, and no other row changes.
TEST_F(EntryStatementTest, OneRowWindowKeepsEverythingOnItsRow) {
  fill_rows();
  console::set_print_window(con(), 23, 23);
  put_text("A  1  1   =  ");
  enter_integer({"x", enter, "40000", enter, "2", enter});
  EXPECT_EQ(n, 2);
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r) rows.push_back(r == 23 ? "" : filled_row(r));
  EXPECT_TRUE(screen_is({.rows = rows}));
  EXPECT_EQ(position(), std::make_pair(23, 1));
}

// --- Redirected standard input ------------------------------------------------------------

// A CR ends a line; an LF does too unless it directly follows a CR, also when the CR ended
// the line before; a NUL byte is the character FEh; the other bytes are keys.
TEST_F(LineEntryTest, RedirectedInputLines) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"cr", "12\r34\r", {"12", "34"}},
      {"lf", "12\n34\n", {"12", "34"}},
      {"cr lf", "12\r\n34\r\n", {"12", "34"}},
      {"lf cr gives an empty line", "12\n\r34\r", {"12", "", "34"}},
      {"two lf give an empty line", "1\n\n2\n", {"1", "", "2"}},
      {"nul is FEh",
       std::string("a\0b\r", 4),
       {"a\xFE"
        "b"}},
      {"editing bytes act", "ab\bc\r\x1bxy\tz\r", {"ac", "xy      z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_redirected_host(false, true);
    set_input(c.input);
    for (const std::string& expected : c.lines) {
      const std::size_t length = console::edit_line(con(), buffer);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), length), expected);
    }
    // Nothing more: an LF after the last CR is no further line.
    EXPECT_THROW(console::edit_line(con(), buffer), errors::RunError);
    EXPECT_EQ(host().handles.input_offset, c.input.size());
  }
}

// Both handles redirected: the editor's short way for the characters among the bytes gives
// what the key path gives them, byte by byte: the same lines, bells, transcript, redraws and
// ending. The bytes come in runs of characters (long ones too, past the 255-character limit)
// between commands, line ends and the other control bytes, until the input runs out; the
// short way finds them read ahead in blocks of a few bytes, or all at once.
TEST_F(LineEntryTest, RedirectedRunsMatchTheKeyPath) {
  fp_test::RandomDraw draw(fp_test::env_number("MTXSOLVE_LINE_SEED", 9));
  using namespace std::string_literals;
  // Ctrl-C is left out: the user break ends the program.
  const std::string commands =
      "\r\n\r\n\b\t\x1b\x02\x05\x06\x07\x0b\x0c\x0e\x12\x14\x15\x1c\x1d\x1e\x1f\x7f"s;
  const std::string characters = "0123456789.-+E ,\x00\x01\x04\x1a\xfe\xff\x80"s + "a";
  struct Run {
    std::vector<std::string> lines;
    std::uint16_t error = 0;
    int bells = 0;
    std::string output;
    std::uint64_t redraws = 0;
  };
  for (int round = 0; round < 300; ++round) {
    std::string input;
    const std::uint32_t pieces = 1 + draw.below(40);
    for (std::uint32_t k = 0; k < pieces; ++k) {
      // Long runs, half of them around the limit of 255 characters.
      const std::uint32_t run = draw.chance(8)
                                    ? (draw.chance(2) ? 248 + draw.below(16) : draw.below(300))
                                    : draw.below(12);
      // Now and then all characters from 20h on, as most typed lines are.
      const std::uint32_t kinds =
          draw.chance(3) ? 10 : static_cast<std::uint32_t>(characters.size());
      for (std::uint32_t c = 0; c < run; ++c) input += characters[draw.below(kinds)];
      if (!draw.chance(4) || k + 1 == pieces) {
        input += commands[draw.below(static_cast<std::uint32_t>(commands.size()))];
        if (input.back() == '\r' && draw.chance(2)) input += '\n';  // a CR LF line end
      }
    }
    SCOPED_TRACE(round);
    Run runs[2];
    for (int by_keys = 0; by_keys < 2; ++by_keys) {
      Run& r = runs[by_keys];
      make_redirected_host(false, false);
      set_input(input);
      host().handles.read_ahead = draw.chance(3) ? input.size() + 1 : 1 + draw.below(9);
      const std::uint64_t before = con().line_entry.redraws;
      try {
        for (;;) {
          const std::size_t length = by_keys != 0
                                         ? console::detail::edit_line_key_by_key(con(), buffer)
                                         : console::edit_line(con(), buffer);
          r.lines.emplace_back(reinterpret_cast<const char*>(buffer), length);
        }
      } catch (const errors::RunError& error) {
        r.error = error.code;
      }
      r.bells = bells();
      r.output = output();
      r.redraws = con().line_entry.redraws - before;
    }
    EXPECT_EQ(runs[0].lines, runs[1].lines);
    for (const std::string& line : runs[0].lines)  // all of them are commands
      EXPECT_EQ(line.find_first_of("\t\n\x0b\x0c\r"), std::string::npos);
    EXPECT_EQ(runs[0].error, errors::code::input_past_end);
    EXPECT_EQ(runs[1].error, errors::code::input_past_end);
    EXPECT_EQ(runs[0].bells, runs[1].bells);
    EXPECT_EQ(runs[0].output, runs[1].output);
    EXPECT_EQ(runs[0].redraws, runs[1].redraws);
  }
}

// Redirected input echoes on the screen when standard output is the console.
TEST_F(EntryStatementTest, RedirectedInputEchoesOnTheScreen) {
  make_redirected_host(false, true);
  set_input("x\r\n42\r\n");
  enter_integer({});
  EXPECT_EQ(n, 42);
  EXPECT_TRUE(screen_is({.rows = {"? x", "", "Redo from start", "? 42"}}));
}

// At the end of the input the cursor moves to the end of the line and "Input past end of
// file" is raised; the statement's error trap does not catch it.
TEST_F(EntryStatementTest, EndOfRedirectedInputRaisesInputPastEnd) {
  make_redirected_host(false, true);
  set_input("12\r\n34");
  enter_integer({});
  EXPECT_EQ(n, 12);
  n = -1;
  try {
    enter_integer({});
    FAIL() << "no error raised";
  } catch (const errors::RunError& error) {
    EXPECT_EQ(error.code, errors::code::input_past_end);
  }
  EXPECT_EQ(n, -1);
  EXPECT_FALSE(screen().line_entry_in_progress);
  EXPECT_TRUE(screen().output_is_console);
  EXPECT_TRUE(screen_is({.rows = {"? 12", "? 34"}}));
  EXPECT_EQ(position(), std::make_pair(2, 5));
}

TEST_F(LineEntryTest, ReadErrorOnRedirectedInputIsADeviceError) {
  make_redirected_host(false, true);
  host().handles.fail_reads = true;
  try {
    console::edit_line(con(), buffer);
    FAIL() << "no error raised";
  } catch (const errors::RunError& error) {
    EXPECT_EQ(error.code, errors::code::device_io_error);
  }
  EXPECT_FALSE(screen().line_entry_in_progress);
}

// --- Redirected standard output -------------------------------------------------------------

// Typing at the console with output redirected: the prompt and the messages go to the
// output, the typing is echoed on the screen, and at Enter the line and the line end go to
// the output (the line end also to the screen).
TEST_F(EntryStatementTest, RedirectedOutputGetsTheLineAtEnter) {
  make_redirected_host(true, false);
  enter_integer({"x", enter, "4", backspace, "42", enter});
  EXPECT_EQ(n, 42);
  EXPECT_EQ(output(), "? x\r\n\r\nRedo from start\r\n? 42\r\n");
  EXPECT_TRUE(screen_is({.rows = {"x", "42"}}));
  EXPECT_EQ(position(), std::make_pair(3, 1));
  EXPECT_FALSE(screen().output_is_console);
}

// Both redirected: the screen stays untouched and the output is the transcript.
TEST_F(EntryStatementTest, BothRedirectedWritesOnlyTheTranscript) {
  make_redirected_host(false, false);
  set_input("1,2\n9\n");
  enter_integer({});
  EXPECT_EQ(n, 9);
  EXPECT_EQ(output(), "? 1,2\r\n\r\nRedo from start\r\n? 9\r\n");
  EXPECT_TRUE(screen_is({}));
  EXPECT_EQ(position(), std::make_pair(1, 1));

  // The line written at Enter counts for the output's column, as printed text does.
  make_redirected_host(false, false);
  set_input("123\n");
  const console::EntryTarget target{console::TargetType::integer, &n, nullptr};
  console::entry_statement(con(), "", {.stay_on_line = true}, {&target, 1});
  EXPECT_EQ(output(), "? 123");
  EXPECT_EQ(console::print_position(con()).column, 5);
}

// --- The keyboard seen from the editor: cursor shapes ----------------------------------------

// Overwrite mode shows the normal shape, insert mode the insert shape; the monochrome 25-row
// mode has its own lines.
TEST(LineEditorCursorTest, ShapeFollowsTheMode) {
  struct Case {
    console::TextVariant variant;
    host::CursorShape normal, insert;
  };
  for (const Case& c : {Case{console::TextVariant::colour80, {7, 7}, {4, 7}},
                        Case{console::TextVariant::monochrome80, {12, 12}, {4, 12}}}) {
    NotingHost h;
    h.con.display.mode = console::mode_record(c.variant, true);
    for (const std::uint16_t key : {ins, ins, enter}) h.keys.push(key);
    std::uint8_t line[console::line_limit + 1];
    console::edit_line(h.con, line);
    ASSERT_EQ(h.keys.shapes.size(), 3u);
    EXPECT_EQ(h.keys.shapes[0], c.normal);
    EXPECT_EQ(h.keys.shapes[1], c.insert);
    EXPECT_EQ(h.keys.shapes[2], c.normal);
    EXPECT_TRUE(h.video.cursor_shape().hidden());
  }
}

// The wrap fix puts the cursor at column 1 of the next row before the first key.
TEST(LineEditorCursorTest, CursorShowsAtColumn1AfterTheWrapFix) {
  NotingHost h;
  h.con.screen.print_column = 81;
  h.keys.push(enter);
  std::uint8_t line[console::line_limit + 1];
  console::edit_line(h.con, line);
  ASSERT_FALSE(h.keys.positions.empty());
  EXPECT_EQ(h.keys.positions[0], (host::CursorPosition{1, 0}));
}

}  // namespace
