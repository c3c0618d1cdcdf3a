// Number text: the characters shown for an integer, a single or a double: a sign position
// ("-" or a blank) followed by the body, in fixed or exponent form.
//
//   integer_text(-2)         "-2"
//   single_text(1e7f)        " 1E+07"
//   double_text(0.5)         " .5"
//   double_text(1e-20)       " 9.999999999999999D-21"
//
// Each conversion writes into one fixed text area; the returned view stays valid until the
// next conversion. Nothing is allocated and no conversion fails.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

std::string_view integer_text(std::int16_t value);
std::string_view single_text(float value);
std::string_view double_text(double value);

}  // namespace console
