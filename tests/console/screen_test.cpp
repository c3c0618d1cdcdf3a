// The text screen: print position, wrap, scrolling in the print window, control codes, key
// line, colours, and the path to redirected standard output.
#include <gtest/gtest.h>

#include "console/screen.h"
#include "runtime/errors.h"
#include "screen_fixture.h"

namespace {

using screen_test::ExpectedScreen;
using screen_test::rows_at;

class ScreenTest : public screen_test::ScreenFixture {
 protected:
  // The run's screen: bright white on blue, cleared, window rows 1..24.
  void blue_screen() {
    console::set_colours(con(), 15, 1, 0);
    console::clear_screen(con());
  }
};

TEST_F(ScreenTest, ColoursAndClearPaintEveryCellBlue) {
  put_text("old text");
  blue_screen();
  EXPECT_TRUE(screen_is({.attribute = 0x1F}));
  EXPECT_EQ(position(), std::make_pair(1, 1));
  EXPECT_EQ(screen().window_bottom, 24);
}

}  // namespace
