#include "console/print.h"

#include <array>
#include <cstdlib>
#include <cstring>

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
  const PrintPosition at = print_position(con);
  if (at.column > 0 && static_cast<long>(length) > at.width - at.column) new_line(con);
}

// Comma: on to the next print zone, or a new line when that zone would end past the line.
void next_zone(Console& con) {
  const PrintPosition at = print_position(con);
  const int pad = zone_width - at.column % zone_width;
  if (at.column > 0 && pad + zone_width > at.width - at.column) {
    new_line(con);
    return;
  }
  put_chars(con, zone_blanks.data(), static_cast<std::size_t>(pad));
}

void print_item(Console& con, const std::uint8_t* text, std::size_t length,
                Separator separator) {
  fit(con, length);
  put_chars(con, text, length);
  switch (separator) {
    case Separator::semicolon:
      break;
    case Separator::line_end:
      put_char(con, 13);
      break;
    case Separator::comma:
      next_zone(con);
      break;
  }
}

// A number's item text: the number text and one blank, in a fixed area.
void print_number_text(Console& con, std::string_view number, Separator separator) {
  std::array<std::uint8_t, 40> item;
  if (number.size() >= item.size()) std::abort();  // number texts are at most 25 codes
  std::memcpy(item.data(), number.data(), number.size());
  item[number.size()] = ' ';
  print_item(con, item.data(), number.size() + 1, separator);
}

}  // namespace

void print_string_item(Console& con, std::string_view text, Separator separator) {
  print_item(con, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), separator);
}

void print_number_item(Console& con, std::int16_t value, Separator separator) {
  print_number_text(con, integer_text(value), separator);
}

void print_number_item(Console& con, float value, Separator separator) {
  print_number_text(con, single_text(value), separator);
}

void print_number_item(Console& con, double value, Separator separator) {
  print_number_text(con, double_text(value), separator);
}

}  // namespace console
