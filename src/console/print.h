// Print items: a string or a number with its separator, laid out in 14-column print zones
// with the fit rule and the trailing blank of numbers.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

struct Console;

enum class Separator : std::uint8_t { comma, semicolon, line_end };

void print_string_item(Console& con, std::string_view text, Separator separator);
void print_number_item(Console& con, std::int16_t value, Separator separator);
void print_number_item(Console& con, float value, Separator separator);
void print_number_item(Console& con, double value, Separator separator);

}  // namespace console
