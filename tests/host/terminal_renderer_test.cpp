/*
 * Drives the terminal renderer from a video screen and checks its output two ways: against exact
 * escape sequences, and by feeding the bytes to a headless terminal whose cells, cursor and modes
 * are compared with the video. A test builds a Fixture, changes cells, cursor or mode, and calls
 * present(), which takes the bytes from the renderer through the sink into that terminal. Renderer
 * and terminal both keep state from frame to frame, so an expected update depends on the frames
 * before it. After a resize the test must also replace the headless terminal, before the next
 * present().
 */
#include "host/terminal_renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "host/cp437.h"
#include "host/vt_screen.h"

namespace {

// One write() becomes one entry, and the tests take an entry for a whole frame: if the renderer
// split a frame over two writes, last() would return only its tail.
struct CaptureSink final : host::ByteSink {
  void write(const char* bytes, std::size_t count) override { frames.emplace_back(bytes, count); }
  std::string last() const { return frames.empty() ? std::string() : frames.back(); }
  std::vector<std::string> frames;
};

// The expected SGR colours, written out per PC colour.
constexpr int foreground_sgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
// PC colour numbers have blue in bit 0 and red in bit 2, SGR numbers the reverse: 1 is 44 and 4 is
// 41. Eight entries are enough because attribute bit 7 means blink, not a bright background.
constexpr int background_sgr[8] = {40, 44, 42, 46, 41, 45, 43, 47};

struct Fixture {
  explicit Fixture(host::TerminalSize size = {25, 80}, host::RenderOptions options = {})
      : renderer(sink, options, size), vt(size.rows, size.columns) {}

  // Presents and feeds the frame to the headless terminal; returns the frame.
  std::string present() {
    // The count tells a present() that wrote nothing from one that did; without it last() would
    // hand back the previous frame and the terminal would be fed it twice.
    const std::size_t before = sink.frames.size();
    renderer.present(video);
    std::string frame = sink.frames.size() > before ? sink.last() : std::string();
    vt.feed(frame);
    return frame;
  }
  void fill(std::uint8_t attribute) {
    for (int r = 0; r < video.rows(); ++r)
      for (int c = 0; c < video.columns(); ++c) video.set_cell(0, r, c, {' ', attribute});
  }
  // Every cell the terminal shows equals the video cell of the part shown, with its colours.
  void expect_terminal_shows_video(bool utf8 = true) const {
    // ASSERT leaves only this helper, so the calling test goes on after a failure here.
    ASSERT_EQ(vt.error, "");
    const int top = renderer.view_top();
    const int left = renderer.view_left();
    // The smaller size limits the comparison: a larger terminal has cells with no video cell
    // behind them, a smaller one shows a part starting at top and left. At 24x80 with top 1,
    // terminal row 23 is compared with video row 24.
    for (int r = 0; r < std::min(vt.rows, video.rows()); ++r) {
      for (int c = 0; c < std::min(vt.columns, video.columns()); ++c) {
        const host::Cell cell = video.cell(0, top + r, left + c);
        const test::VtCell& shown = vt.at(r, c);
        const char32_t glyph = utf8 ? host::cp437_code_point(cell.character)
                                    : static_cast<char32_t>(host::cp437_ascii(cell.character));
        ASSERT_EQ(shown.character, glyph) << "row " << r << " column " << c;
        ASSERT_EQ(shown.foreground, foreground_sgr[cell.attribute & 15]) << r << "," << c;
        // Attribute 9Fh, for example, splits into foreground 15 (97), background 1 (44) and blink.
        ASSERT_EQ(shown.background, background_sgr[(cell.attribute >> 4) & 7]) << r << "," << c;
        ASSERT_EQ(shown.blink, (cell.attribute & 0x80) != 0) << r << "," << c;
      }
    }
    // Frames write the last column too; with autowrap on, the character after it would go to the
    // next row and could scroll the screen.
    EXPECT_FALSE(vt.autowrap);
  }

  // Members are initialised in the order declared: sink must precede renderer, and null must
  // precede video, since each is passed to the other's constructor.
  CaptureSink sink;
  host::NullPresenter null;
  host::Video video{null};
  host::TerminalRenderer renderer;
  test::VtScreen vt;
};

// The full repaint of a blank 25x80 screen in a single attribute with the cursor at the top left.
// The cursor is hidden before the drawing and shown again as the last step.
std::string blank_screen_frame(const char* sgr) {
  std::string expected = "\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
  expected += sgr;
  for (int r = 0; r < 25; ++r) {
    // Row 0 needs no move after the home sequence. Later rows do, because with autowrap off the
    // cursor stays at the right edge; r = 1 gives row 2, and the column left out means 1.
    if (r > 0) expected += "\x1b[" + std::to_string(r + 1) + "H";
    expected += std::string(80, ' ');
  }
  return expected + "\x1b[H\x1b[3 q\x1b[?25h";
}

TEST(TerminalRendererTest, FirstPaintClearsAndDrawsEveryCellOnce) {
  Fixture f;
  EXPECT_EQ(f.present(), blank_screen_frame("\x1b[0;37;40m"));
  f.expect_terminal_shows_video();
  EXPECT_EQ(f.present(), "") << "nothing changed, nothing sent";
}

TEST(TerminalRendererTest, FullRepaintOfTheDialogueColours) {
  Fixture f;
  f.fill(0x1F);
  const std::string frame = f.present();
  EXPECT_EQ(frame, blank_screen_frame("\x1b[0;97;44m"));
  std::printf("full repaint of a blank 80x25 screen in 1Fh: %zu bytes\n", frame.size());
}

TEST(TerminalRendererTest, SmallUpdateSendsOnlyTheChangedCells) {
  Fixture f;
  f.present();
  f.video.set_cell(0, 0, 5, {'A', 0x07});
  f.video.set_cell(0, 0, 6, {'B', 0x07});
  f.video.set_cell(0, 3, 10, {'C', 0x1F});
  f.video.set_cell(0, 3, 11, {0x01, 0x9F});
  f.video.set_cursor_position(0, {3, 12});
  // The cursor starts at column 0, so five to the right reaches the A. Row 3, column 10 is 4;11
  // counted from one. From 1Fh to 9Fh only blink is added, and code 01h goes out as the three
  // UTF-8 bytes of U+263A. That leaves the cursor at column 12, where it belongs, so no move ends
  // the frame.
  EXPECT_EQ(f.present(), "\x1b[5CAB\x1b[4;11H\x1b[97;44mC\x1b[5m\xE2\x98\xBA");
  f.expect_terminal_shows_video();
  f.video.set_cell(0, 3, 13, {'D', 0x1E});
  // From 9Fh to 1Eh blink goes off (25) and the foreground becomes 93, while the background stays
  // unsent. Printing D leaves the cursor at column 14, so it is moved back to column 12, which is
  // 13 counted from one.
  EXPECT_EQ(f.present(), "\x1b[C\x1b[25;93mD\x1b[4;13H");
  f.expect_terminal_shows_video();
}

TEST(TerminalRendererTest, EchoedCharacterCostsAtMostTwelveBytes) {
  Fixture f;
  f.fill(0x1F);
  f.video.set_cursor_position(0, {22, 16});
  f.present();
  // A character typed at the end of the entry line: the cell and the cursor one further.
  f.video.set_cell(0, 22, 16, {'7', 0x1F});
  f.video.set_cursor_position(0, {22, 17});
  const std::string mid = f.present();
  // One byte is enough because the colours are still those of the last frame and printing moves
  // the terminal's cursor to column 17 by itself.
  EXPECT_EQ(mid, "7");
  // The same at the last column: the cursor goes on to column 1 of the next row.
  f.video.set_cursor_position(0, {22, 79});
  // This frame only places the cursor, so that the next one holds nothing but the echo.
  f.present();
  f.video.set_cell(0, 22, 79, {'9', 0x1F});
  f.video.set_cursor_position(0, {23, 0});
  const std::string last = f.present();
  // At the last column the cursor does not advance, so the move to the next row must be sent: six
  // bytes in all.
  EXPECT_EQ(last, "9\x1b[24H");
  EXPECT_LE(last.size(), 12u);
  f.expect_terminal_shows_video();
  std::printf("echoed character: %zu byte(s); at the last column: %zu bytes\n", mid.size(),
              last.size());
}

TEST(TerminalRendererTest, SmallTerminalsShowThePartThatHoldsTheCursor) {
  struct Row {
    host::TerminalSize size;
    int top, left;  // the part shown with the cursor at row 24, column 79
  };
  // The view moves just far enough to hold the cursor: with 20 rows the top is 24 - 20 + 1 = 5,
  // with 60 columns the left is 79 - 60 + 1 = 20. A terminal as large as the screen or larger
  // stays at 0, 0.
  const Row rows[] = {{{1, 1}, 24, 79},   {{24, 80}, 1, 0}, {{20, 60}, 5, 20},
                      {{10, 40}, 15, 40}, {{25, 80}, 0, 0}, {{40, 120}, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.size.rows) + "x" + std::to_string(row.size.columns));
    Fixture f(row.size);
    // Character and attribute follow different formulas, so a wrongly placed view is noticed: one
    // row down and one column left has the same letter, but an attribute that differs by 6.
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c)
        f.video.set_cell(0, r, c,
                         {static_cast<std::uint8_t>('A' + (r + c) % 26),
                          static_cast<std::uint8_t>((r * 7 + c) & 0xFF)});
    f.video.set_cursor_position(0, {24, 79});
    f.present();
    EXPECT_EQ(f.renderer.view_top(), row.top);
    EXPECT_EQ(f.renderer.view_left(), row.left);
    f.expect_terminal_shows_video();
    EXPECT_TRUE(f.vt.cursor_visible);
    EXPECT_EQ(f.vt.row, 24 - row.top);
    EXPECT_EQ(f.vt.column, 79 - row.left);
    // Changes inside and outside what the terminal shows; the cursor back at the top-left
    // brings the top-left part back.
    f.video.set_cell(0, 0, 0, {'#', 0x4E});
    f.video.set_cell(0, 24, 79, {'$', 0x4E});
    f.video.set_cursor_position(0, {0, 0});
    const std::string frame = f.present();
    EXPECT_EQ(f.renderer.view_top(), 0);
    EXPECT_EQ(f.renderer.view_left(), 0);
    EXPECT_EQ(frame.find("\x1b[2J") != std::string::npos, row.top != 0 || row.left != 0)
        << "another part shown: a full repaint, and only then";
    f.expect_terminal_shows_video();
    EXPECT_TRUE(f.vt.cursor_visible);
    EXPECT_EQ(f.vt.row, 0);
    EXPECT_EQ(f.vt.column, 0);
  }
}

// A terminal that grows after the view moved down or right: the view stays within the
// screen (rows 1-25, columns 1-80) and keeps the cursor in it.
TEST(TerminalRendererTest, GrowingTerminalKeepsTheViewWithinTheScreen) {
  struct Row {
    host::TerminalSize from, to;
    int top, left;  // the part shown after the growth, the cursor at row 23, column 30
  };
  // At 10 rows the cursor in row 22 puts the top at 13. With 20 rows the top can be at most 25 -
  // 20 = 5, so it is pulled back to 5. A direction that does not grow keeps its offset, as the 13
  // in the second case.
  const Row rows[] = {{{10, 80}, {20, 80}, 5, 0},
                      {{10, 10}, {10, 70}, 13, 10},
                      {{10, 10}, {20, 70}, 5, 10},
                      {{10, 10}, {22, 79}, 3, 1},
                      {{10, 10}, {25, 80}, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.from.rows) + "x" + std::to_string(row.from.columns) + " to " +
                 std::to_string(row.to.rows) + "x" + std::to_string(row.to.columns));
    Fixture f(row.from);
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c)
        f.video.set_cell(0, r, c, {static_cast<std::uint8_t>('A' + (r + c) % 26), 0x1F});
    f.video.set_cursor_position(0, {22, 29});
    f.present();
    // Without an offset to begin with, the growth would have nothing to pull back and the case
    // would prove nothing.
    ASSERT_GT(f.renderer.view_top() + f.renderer.view_left(), 0) << "the view moved";
    f.renderer.resize(row.to);
    // The new terminal starts empty, so the comparison below holds only if the whole view is sent
    // again.
    f.vt = test::VtScreen(row.to.rows, row.to.columns);
    f.present();
    EXPECT_EQ(f.renderer.view_top(), row.top);
    EXPECT_EQ(f.renderer.view_left(), row.left);
    f.expect_terminal_shows_video();
    EXPECT_TRUE(f.vt.cursor_visible);
    EXPECT_EQ(f.vt.row, 22 - row.top);
    EXPECT_EQ(f.vt.column, 29 - row.left);
  }
}

TEST(TerminalRendererTest, WithTheCursorHiddenTheRowLastWrittenIsShown) {
  Fixture f({24, 80});
  // Bit 5 of the start line (27h) hides the cursor, so its position in row 24 must not draw the
  // view down.
  f.video.set_cursor_shape({0x27, 7});
  f.video.set_cursor_position(0, {24, 31});
  f.video.set_cell(0, 20, 0, {'R', 0x1F});
  f.present();
  EXPECT_EQ(f.renderer.view_top(), 0) << "row 21 written last: the top-left part shows it";
  const std::uint8_t text[] = "Hit any key";
  // The length 11 leaves out the terminating zero. Row 24 lies outside 24 rows shown from the top,
  // so the view has to move to 1 and the text lands in terminal row 23.
  f.video.write_cells(0, 24, 0, text, 11, 0x1F);
  f.present();
  EXPECT_EQ(f.renderer.view_top(), 1);
  f.expect_terminal_shows_video();
  EXPECT_FALSE(f.vt.cursor_visible);
  EXPECT_EQ(f.vt.at(23, 0).character, U'H');
  // Resizing to the whole screen shows it all from the top again.
  f.renderer.resize({25, 80});
  f.vt = test::VtScreen(25, 80);
  f.present();
  EXPECT_EQ(f.renderer.view_top(), 0);
  f.expect_terminal_shows_video();
}

TEST(TerminalRendererTest, EndPlaceIsBelowTheLowestRowWithText) {
  struct Row {
    const char* what;
    host::TerminalSize size;
    int text_row;  // -1: no text
    host::CursorPosition cursor;
    int row;  // expected, 0-based
    bool line_feed;
  };
  // Rows are those of the terminal, so video row 24 is row 23 at 24x80. A cursor in column 1
  // further down than the text wins: text in row 5 and cursor {7, 0} give 7, but {4, 9} with text
  // in row 4 gives 5. When no row is left below, the last one comes back with line_feed set.
  const Row rows[] = {
      {"normal end: column 1 below the text stays", {25, 80}, 5, {7, 0}, 7, false},
      {"report: the print position high up", {25, 80}, 23, {4, 0}, 24, false},
      {"print position in the middle of a row", {25, 80}, 4, {4, 9}, 5, false},
      {"text on the last row: one line further", {25, 80}, 24, {24, 31}, 24, true},
      {"text on the last row shown at 80x24", {24, 80}, 24, {24, 31}, 23, true},
      {"a taller terminal has room below", {40, 80}, 24, {24, 31}, 25, false},
      {"no text at all", {25, 80}, -1, {10, 5}, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fixture f(row.size);
    f.fill(0x1F);  // blanks are no text, whatever their colours
    if (row.text_row >= 0) f.video.set_cell(0, row.text_row, 3, {'x', 0x1F});
    f.video.set_cursor_position(0, row.cursor);
    int end_row = -1;
    bool line_feed = false;
    EXPECT_FALSE(f.renderer.end_place(end_row, line_feed)) << "nothing drawn yet";
    f.present();
    // The two results mean something only when the call returns true, so the case stops here
    // otherwise.
    ASSERT_TRUE(f.renderer.end_place(end_row, line_feed));
    EXPECT_EQ(end_row, row.row);
    EXPECT_EQ(line_feed, row.line_feed);
  }
}

TEST(TerminalRendererTest, ResizeAndInvalidateRepaintEverything) {
  Fixture f({24, 80});
  f.present();
  f.renderer.resize({25, 80});
  f.vt = test::VtScreen(25, 80);
  f.video.set_cell(0, 24, 0, {'Z', 0x07});
  std::string frame = f.present();
  EXPECT_NE(frame.find("\x1b[2J"), std::string::npos);
  f.expect_terminal_shows_video();
  // No cell has changed since the last frame; without this call present() would send nothing.
  f.renderer.invalidate();
  f.vt = test::VtScreen(25, 80);  // the terminal lost its contents meanwhile
  frame = f.present();
  EXPECT_NE(frame.find("\x1b[?7l"), std::string::npos) << "autowrap off again";
  f.expect_terminal_shows_video();
  // A mode change to 40 columns is a repaint too.
  f.video.set_mode(1);
  f.video.set_cell(0, 0, 39, {'W', 0x17});
  frame = f.present();
  // The comparison below covers only the 40 columns the video now has, so the clear, which removes
  // what stood to their right, is checked by itself.
  EXPECT_NE(frame.find("\x1b[2J"), std::string::npos);
  f.expect_terminal_shows_video();
}

TEST(TerminalRendererTest, EveryCodeShowsAsItsGlyphAndNoControlByteLeaks) {
  // The options hold a pointer to this character set, so it must outlive the Fixture made in the
  // loop.
  const host::Charset ascii(host::CharsetKind::ascii);
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "ASCII");
    Fixture f({25, 80}, {utf8 ? &host::Charset::utf8() : &ascii, false});
    // Four rows of 64 hold all the codes: 200 goes to row 3, column 8.
    for (int code = 0; code < 256; ++code)
      f.video.set_cell(0, code / 64, code % 64, {static_cast<std::uint8_t>(code), 0x07});
    const std::string frame = f.present();
    f.expect_terminal_shows_video(utf8);
    // Code 07h is a glyph on the PC and must not reach the terminal as a bell.
    EXPECT_EQ(f.vt.bells, 0);
    for (char byte : frame) {
      // Plain char may be signed; E2h would then be negative and fail the range check.
      const auto b = static_cast<unsigned char>(byte);
      EXPECT_TRUE(b == 0x1B || (b >= 0x20 && b != 0x7F)) << int(b);
      if (!utf8) {
        EXPECT_LT(b, 0x80);
      }
    }
  }
}

TEST(TerminalRendererTest, EveryAttributeMapsToItsSgr) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    SCOPED_TRACE(attribute);
    // A new Fixture for each attribute makes every frame a first paint, so the sequence starts
    // with the reset and names all the colours instead of only what differs.
    Fixture f({1, 1});
    f.video.set_cell(0, 0, 0, {'x', static_cast<std::uint8_t>(attribute)});
    const std::string frame = f.present();
    const std::string sgr = std::string("\x1b[0;") + ((attribute & 0x80) ? "5;" : "") +
                            std::to_string(foreground_sgr[attribute & 15]) + ";" +
                            std::to_string(background_sgr[(attribute >> 4) & 7]) + "m";
    EXPECT_NE(frame.find(sgr + "x"), std::string::npos) << frame;
  }
  // From each attribute to the next the terminal ends in the right state.
  Fixture f;
  // 37 is odd, so 256 cells in a row go through all 256 attributes, with several parts of the
  // attribute changing from one cell to the next.
  for (int i = 0; i < 25 * 80; ++i)
    f.video.set_cell(0, i / 80, i % 80, {'*', static_cast<std::uint8_t>((i * 37) & 0xFF)});
  f.present();
  f.expect_terminal_shows_video();
}

TEST(TerminalRendererTest, WithoutColourIntensityIsBoldAndNoColourIsSent) {
  host::RenderOptions options;
  options.colour = false;
  Fixture f({25, 80}, options);
  for (int i = 0; i < 25 * 80; ++i)
    f.video.set_cell(0, i / 80, i % 80, {'*', static_cast<std::uint8_t>((i * 37) & 0xFF)});
  f.video.set_cell(0, 0, 0, {'a', 0x1F});
  f.video.set_cell(0, 0, 1, {'b', 0x17});
  f.video.set_cell(0, 0, 2, {'c', 0x9F});
  f.video.set_cell(0, 0, 3, {'d', 0x47});
  f.video.set_cell(0, 0, 4, {'e', 0x70});
  const std::string frame = f.present();
  // 1Fh and 17h differ only in intensity (1, then 22), 9Fh adds bold and blink, 47h takes both
  // off. 70h differs from 47h only in its colours, so nothing comes between d and e.
  EXPECT_NE(frame.find("\x1b[0;1ma\x1b[22mb\x1b[1;5mc\x1b[22;25mde"), std::string::npos);
  EXPECT_EQ(f.vt.error, "");
  for (std::size_t at = frame.find("\x1b["); at != std::string::npos;
       at = frame.find("\x1b[", at + 1)) {
    // These are the final bytes the search knows; a sequence that ends in another one would be
    // read on to the next match, so a new kind must be added here.
    const std::size_t end = frame.find_first_of("HJlhqmC", at + 2);
    if (frame[end] != 'm') continue;
    std::size_t from = at + 2;
    while (from < end) {
      // The next semicolon may belong to a later sequence or not exist; the limit ends the last
      // parameter at the final byte.
      const std::size_t to = std::min(frame.find(';', from), end);
      const std::string p = frame.substr(from, to - from);
      EXPECT_TRUE(p == "0" || p == "1" || p == "22" || p == "5" || p == "25")
          << "parameter " << p << " in " << frame.substr(at + 1, end - at);
      from = to + 1;
    }
  }
  // The first five cells were overwritten above and no longer follow the formula.
  for (int i = 5; i < 25 * 80; ++i) {
    const int attribute = (i * 37) & 0xFF;
    const test::VtCell& cell = f.vt.at(i / 80, i % 80);
    ASSERT_EQ(cell.bold, (attribute & 0x08) != 0) << i;
    ASSERT_EQ(cell.blink, (attribute & 0x80) != 0) << i;
    ASSERT_EQ(cell.foreground, -1) << i;
    ASSERT_EQ(cell.background, -1) << i;
  }
}

TEST(TerminalRendererTest, TruecolorSendsTheVgaPalette) {
  Fixture f({1, 1}, {&host::Charset::utf8(), true});
  f.video.set_cell(0, 0, 0, {'x', 0x6E});  // yellow on brown
  // Background 6 is the adapter's brown, 170, 85, 0, with its green halved, not the dark yellow
  // 170, 170, 0.
  EXPECT_NE(f.present().find("\x1b[0;38;2;255;255;85;48;2;170;85;0mx"), std::string::npos);
  EXPECT_EQ(f.vt.error, "");
}

TEST(TerminalRendererTest, CursorShapesAndVisibility) {
  struct Row {
    host::CursorShape shape;
    bool visible;
    int style;  // DECSCUSR parameter
  };
  const Row rows[] = {
      {{7, 7}, true, 3},      // normal shape: underline
      {{4, 7}, true, 1},      // insert shape: block
      {{0x27, 7}, false, 1},  // hidden: the style stays
      {{12, 12}, true, 3},    // monochrome normal shape
      {{4, 12}, true, 1},     // monochrome insert shape
      {{6, 7}, true, 3},
  };
  // One Fixture serves all the rows, so their order matters: the hidden shape expects style 1
  // because the block before it left that.
  Fixture f;
  for (const Row& row : rows) {
    f.video.set_cursor_shape(row.shape);
    f.video.set_cursor_position(0, {5, 9});
    f.present();
    EXPECT_EQ(f.vt.error, "");
    EXPECT_EQ(f.vt.cursor_visible, row.visible) << int(row.shape.start);
    EXPECT_EQ(f.vt.cursor_style, row.style) << int(row.shape.start);
    EXPECT_EQ(f.vt.row, 5);
    EXPECT_EQ(f.vt.column, 9);
  }
  // A column past the right edge shows at the start of the next row, as on the adapter.
  f.video.set_cursor_position(0, {5, 80});
  f.present();
  EXPECT_EQ(f.vt.row, 6);
  EXPECT_EQ(f.vt.column, 0);
}

TEST(TerminalRendererTest, BellGoesToTheTerminalAtOnce) {
  Fixture f;
  f.renderer.bell();
  // No present() is called: bell() itself must write to the sink.
  EXPECT_EQ(f.sink.last(), "\a");
}

}  // namespace
