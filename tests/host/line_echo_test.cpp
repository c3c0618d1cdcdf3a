#include "host/line_echo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

struct CaptureSink final : host::ByteSink {
  void write(const char* bytes, std::size_t count) override { sent.append(bytes, count); }
  std::string take() { return std::exchange(sent, std::string()); }
  std::string sent;
};

void type(host::Video& video, int row, const char* text) {
  for (int c = 0; text[c] != '\0'; ++c)
    video.set_cell(0, row, c, {static_cast<std::uint8_t>(text[c]), 0x07});
}

// An echo on a UTF-8 terminal of a video memory that presents nothing itself.
struct LineEchoTest : testing::Test {
  CaptureSink sink;
  host::NullPresenter null;
  host::Video video{null};
  host::LineEcho echo{sink, host::Charset::utf8()};
};

TEST_F(LineEchoTest, ShowsTheLineBeingTypedAndTakesItBack) {
  echo.present(video);
  EXPECT_EQ(sink.take(), "") << "nothing typed, nothing shown";
  type(video, 3, "12");
  video.set_cursor_position(0, {3, 2});
  echo.present(video);
  EXPECT_EQ(sink.take(), "12");
  echo.take_back();
  EXPECT_EQ(sink.take(), "\b\b  \b\b");
  echo.take_back();
  EXPECT_EQ(sink.take(), "") << "taken back once";

  // The cursor moved left over the line; a glyph shows as itself, never as a control byte.
  type(video, 3,
       "1\x01"
       "3");
  video.set_cursor_position(0, {3, 1});
  echo.present(video);
  EXPECT_EQ(sink.take(),
            "1\xE2\x98\xBA"
            "3\b\b");
  // Shown again without a take-back in between: the old text goes first.
  echo.present(video);
  EXPECT_EQ(sink.take(),
            "\b   \b\b\b1\xE2\x98\xBA"
            "3\b\b");
  echo.take_back();
  EXPECT_EQ(sink.take(), "\b   \b\b\b");

  const host::Charset ascii(host::CharsetKind::ascii);
  host::LineEcho in_ascii(sink, ascii);
  in_ascii.present(video);
  EXPECT_EQ(sink.take(), "1o3\b\b") << "the stand-ins";
  in_ascii.bell();
  EXPECT_EQ(sink.take(), "\a") << "the bell at once, the line left as it is";
}

// The echo keeps to the terminal's row, from the prompt's end to the column before the
// last, and scrolls a longer line within it; the dialogue's output stands at column 25 of a
// terminal 20 wide, so the echo has columns 5 to 18.
TEST_F(LineEchoTest, ALineLongerThanTheRowScrollsWithinIt) {
  echo.set_width(20);
  echo.set_line_column(25);
  type(video, 3, "0123456789abcdefghijklmnopqrst");
  const std::string blank14(14, ' ');
  const std::string back14(14, '\b');
  const struct {
    int cursor;
    std::string shown;
  } steps[] = {
      {30, "ghijklmnopqrst"},            // the end in view, the cursor in the last column
      {0, "0123456789abcd" + back14},    // Home: the start in view
      {15, "123456789abcde"},            // one past the view: it moves by one
      {10, "123456789abcde\b\b\b\b\b"},  // inside the view: it stays
  };
  int shown = 0;
  int at = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.cursor);
    video.set_cursor_position(0, {3, static_cast<std::uint8_t>(step.cursor)});
    echo.present(video);
    const std::string take_back =
        std::string(at, '\b') + std::string(shown, ' ') + std::string(shown, '\b');
    EXPECT_EQ(sink.take(), take_back + step.shown);
    shown = 14;
    at = 14 - static_cast<int>(std::count(step.shown.begin(), step.shown.end(), '\b'));
  }
  // A shorter line is shown from its start again.
  echo.take_back();
  sink.take();
  type(video, 3, "0123                          ");
  video.set_cursor_position(0, {3, 4});
  echo.present(video);
  EXPECT_EQ(sink.take(), "0123");
  EXPECT_EQ(blank14.size(), back14.size());
}

TEST_F(LineEchoTest, TellsWhetherTheTerminalStandsAtALineStart) {
  echo.present(video);
  EXPECT_FALSE(echo.line_open()) << "nothing written, nothing typed";
  type(video, 0, "7");
  video.set_cursor_position(0, {0, 1});
  echo.present(video);
  EXPECT_TRUE(echo.line_open()) << "the echo itself";
  video.set_cursor_position(0, {0, 0});
  echo.present(video);
  EXPECT_TRUE(echo.line_open()) << "the echo, the cursor at its start";
  echo.take_back();
  EXPECT_FALSE(echo.line_open()) << "taken back";
  echo.set_line_column(3);
  EXPECT_TRUE(echo.line_open()) << "after a prompt";
}

}  // namespace
