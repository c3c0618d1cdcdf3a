// A console on the headless host (console_host.h) and golden-screen helpers for tests.
//
//   class MyTest : public screen_test::ScreenFixture {};
//   TEST_F(MyTest, Something) {
//     console::set_colours(con(), 15, 1, 0);
//     console::clear_screen(con());
//     console::print_string_item(con(), "Hello", console::Separator::line_end);
//     EXPECT_TRUE(screen_is({.attribute = 0x1F, .rows = {"Hello"}}));
//   }
//
// An expected screen lists text rows from row 1 on; a missing row, and the rest of a row past
// its text, are blanks. Attributes are one byte for every cell, or an attribute plane: one
// letter per cell, each letter given in the legend; '.', a missing letter or a missing row
// take the default attribute. A mismatch names each wrong cell (row, column, code and
// attribute, expected and found) and shows the screen found.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/console_host.h"
#include "errors/run_error.h"
#include "host/video.h"

namespace screen_test {

// Expects the call to raise "Illegal function call" and nothing else.
template <typename F>
void expect_illegal_function_call(F&& call) {
  try {
    call();
    ADD_FAILURE() << "no error raised";
  } catch (const errors::RunError& error) {
    EXPECT_EQ(error.code, errors::code::illegal_function_call);
  }
}

using test::ConsoleHost;
using test::HostOptions;

struct ExpectedScreen {
  std::uint8_t attribute = 0x07;                           // every cell not in the plane
  std::vector<std::string> rows = {};                      // text from row 1 on
  std::vector<std::string> plane = {};                     // attribute letters from row 1 on
  std::vector<std::pair<char, std::uint8_t>> legend = {};  // letter -> attribute
};

// Rows given by number: rows_at({{3, "Title"}, {23, "A 1 1"}}) gives 23 rows, the others
// empty.
inline std::vector<std::string> rows_at(
    std::initializer_list<std::pair<int, std::string_view>> numbered) {
  std::vector<std::string> rows;
  for (const auto& [row, text] : numbered) {
    if (rows.size() < static_cast<std::size_t>(row)) rows.resize(static_cast<std::size_t>(row));
    rows[static_cast<std::size_t>(row - 1)] = std::string(text);
  }
  return rows;
}

// One code as a diff shows it: the character when printable, else its hex code.
inline std::string show_code(std::uint8_t code) {
  std::ostringstream out;
  if (code >= 32 && code < 127)
    out << '\'' << static_cast<char>(code) << '\'';
  else
    out << std::hex << std::uppercase << static_cast<int>(code) << 'h';
  return out.str();
}

inline std::string show_attribute(std::uint8_t attribute) {
  std::ostringstream out;
  out << std::hex << std::uppercase << static_cast<int>(attribute) << 'h';
  return out.str();
}

// Row text of the video page as it stands (1-based row), codes outside 32..126 shown as '?'.
inline std::string row_text(const host::Video& video, int row, std::uint8_t page = 0) {
  std::string text;
  for (int c = 0; c < video.columns(); ++c) {
    const std::uint8_t code = video.cell(page, row - 1, c).character;
    text += (code >= 32 && code < 127) ? static_cast<char>(code) : '?';
  }
  return text;
}

inline ::testing::AssertionResult screen_matches(const host::Video& video,
                                                 const ExpectedScreen& expected,
                                                 std::uint8_t page = 0) {
  auto letter_attribute = [&](char letter) -> std::uint8_t {
    for (const auto& [key, attribute] : expected.legend)
      if (key == letter) return attribute;
    return expected.attribute;
  };
  std::ostringstream diff;
  int wrong = 0;
  constexpr int shown_limit = 24;
  for (int r = 1; r <= video.rows(); ++r) {
    const std::size_t ri = static_cast<std::size_t>(r - 1);
    const std::string_view text =
        ri < expected.rows.size() ? std::string_view(expected.rows[ri]) : std::string_view();
    const std::string_view letters =
        ri < expected.plane.size() ? std::string_view(expected.plane[ri]) : std::string_view();
    for (int c = 1; c <= video.columns(); ++c) {
      const std::size_t ci = static_cast<std::size_t>(c - 1);
      const auto code = static_cast<std::uint8_t>(ci < text.size() ? text[ci] : ' ');
      const std::uint8_t attribute =
          ci < letters.size() ? letter_attribute(letters[ci]) : expected.attribute;
      const host::Cell found = video.cell(page, r - 1, c - 1);
      if (found.character == code && found.attribute == attribute) continue;
      if (++wrong <= shown_limit)
        diff << "  row " << r << " column " << c << ": expected " << show_code(code) << " in "
             << show_attribute(attribute) << ", found " << show_code(found.character) << " in "
             << show_attribute(found.attribute) << '\n';
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  if (wrong > shown_limit) diff << "  ... " << wrong - shown_limit << " more cells differ\n";
  diff << "screen found:\n";
  for (int r = 1; r <= video.rows(); ++r)
    diff << (r < 10 ? " " : "") << r << " |" << row_text(video, r, page) << "|\n";
  return ::testing::AssertionFailure() << wrong << " cells differ\n" << diff.str();
}

// Makes a fresh host for each test and starts its console. make_host() replaces it, for
// tests that need redirected handles or a screen prepared before the adoption.
class ScreenFixture : public ::testing::Test {
 protected:
  ScreenFixture() { make_host(); }

  // Replaces the host; with start, the console adopts the screen at once (console_start).
  void make_host(HostOptions options = {}, bool start = true) {
    host_.reset();
    host_ = std::make_unique<ConsoleHost>(options);
    if (start) console::console_start(host_->con);
  }

  ConsoleHost& host() { return *host_; }
  console::Console& con() { return host_->con; }
  host::Video& video() { return host_->video; }
  console::ScreenState& screen() { return host_->con.screen; }
  // What redirected standard output received.
  const std::string& output() const { return host_->handles.output; }

  ::testing::AssertionResult screen_is(const ExpectedScreen& expected) {
    return screen_matches(host_->video, expected, host_->con.display.working_page);
  }
  // The cell at a 1-based row and column of the working page.
  host::Cell cell(int row, int column) {
    return host_->video.cell(host_->con.display.working_page, row - 1, column - 1);
  }
  // The print position as (row, column), column 1-based (width + 1: the wrap is owed).
  std::pair<int, int> position() {
    return {host_->con.screen.print_row, host_->con.screen.print_column};
  }
  // Writes each byte of text through put_char.
  void put_text(std::string_view text) {
    for (char c : text) console::put_char(con(), static_cast<std::uint8_t>(c));
  }
  // Fills every row of the screen with a letter of its own (row 1 'A', row 2 'B', ...), so
  // that scrolls show which rows moved.
  void fill_rows() {
    for (int r = 0; r < video().rows(); ++r)
      for (int c = 0; c < video().columns(); ++c)
        video().set_cell(con().display.working_page, r, c,
                         host::Cell{static_cast<std::uint8_t>('A' + r), 0x07});
  }
  // The rows that fill_rows() writes, for expectations: letters for rows first..last.
  static std::string filled_row(int row, int width = 80) {
    return std::string(static_cast<std::size_t>(width), static_cast<char>('A' + row - 1));
  }

 private:
  std::unique_ptr<ConsoleHost> host_;
};

}  // namespace screen_test
