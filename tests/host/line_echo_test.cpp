#include "host/line_echo.h"

#include <gtest/gtest.h>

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

TEST(LineEchoTest, ShowsTheLineBeingTypedAndTakesItBack) {
  CaptureSink sink;
  host::NullPresenter null;
  host::Video video(null);
  host::LineEcho echo(sink, true);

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

  host::LineEcho ascii(sink, false);
  ascii.present(video);
  EXPECT_EQ(sink.take(), "1o3\b\b");
  ascii.bell();
  EXPECT_EQ(sink.take(), "\a") << "the bell at once, the line left as it is";
}

}  // namespace
