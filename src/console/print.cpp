#include "console/print.h"

#include <array>

#include "assertion/assertion.h"
#include "console/console.h"
#include "console/number_text.h"
#include "console/screen.h"

namespace console {

namespace {

constexpr int zone_width = 14;
constexpr std::array<std::uint8_t, zone_width> zone_blanks = [] {
  std::array<std::uint8_t, zone_width> blanks{};
  blanks.fill(' ');
  return blanks;
}();

// The fit rule: an item that does not fit in the rest of the line starts a new line, unless
// the line is still empty.
void fit(Console& con, std::size_t length) {
  const ScreenState& s = con.screen;
  const int column = print_column(s);
  if (column > 0 && static_cast<long>(length) > s.width - column) new_line(con);
}

// Comma: on to the next print zone, or a new line when that zone would end past the line.
void next_zone(Console& con) {
  const ScreenState& s = con.screen;
  const int column = print_column(s);
  const int pad = zone_width - column % zone_width;
  if (column > 0 && pad + zone_width > s.width - column) {
    new_line(con);
    return;
  }
  put_chars_without_line_codes(con, zone_blanks.data(), static_cast<std::size_t>(pad));
}

// The item text goes out through put_chars, or, when it is a number's, through
// put_chars_without_line_codes (a number text holds no control code).
[[gnu::always_inline]] inline void print_item(Console& con, const std::uint8_t* text,
                                              std::size_t length, Separator separator,
                                              bool number = false) {
  fit(con, length);
  if (number)
    put_chars_without_line_codes(con, text, length);
  else if (length != 0)
    put_chars(con, text, length);
  switch (separator) {
    case Separator::semicolon: break;
    case Separator::line_end: put_char(con, 13); break;
    case Separator::comma: next_zone(con); break;
  }
}

// A number's item text: the number text and the blank that follows it in the text area.
void print_number_text(Console& con, std::string_view number, Separator separator) {
  MTX_ASSERT(number.data()[number.size()] == ' ');
  print_item(con, reinterpret_cast<const std::uint8_t*>(number.data()), number.size() + 1,
             separator, true);
}

}  // namespace

void print_string_item(Console& con, std::string_view text, Separator separator) {
  print_item(con, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), separator);
}

void print_number_item(Console& con, std::int16_t value, Separator separator) {
  print_number_text(con, integer_text(con.number_text, value), separator);
}

void print_number_item(Console& con, float value, Separator separator) {
  print_number_text(con, single_text(con.number_text, value), separator);
}

void print_number_item(Console& con, double value, Separator separator) {
  print_number_text(con, double_text(con.number_text, value), separator);
}

}  // namespace console
