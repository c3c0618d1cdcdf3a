// Number text: the characters shown for an integer, a single or a double: a sign position
// ("-" or a blank) followed by the body, in fixed or exponent form.
//
//   integer_text(-2)         "-2"
//   single_text(1e7f)        " 1E+07"
//   double_text(0.5)         " .5"
//   double_text(1e-20)       " 9.999999999999999D-21"
//   double_text(infinity)    " 1.#INF"
//
// A single or a double is first turned into at most 16 significant digits and a point
// position, then cut to the kind's digit limit (7 for a single, 16 for a double) with
// decimal rounding. The body is in fixed form when it needs no more than the digit limit of
// places on either side of the point ("1000000", ".0000001"), otherwise in exponent form with
// the letter E (single) or D (double), a sign and two or three exponent digits. Texts are at
// most 6 (integer), 13 (single) and 23 (double) characters long.
//
// Each conversion writes into the text area it is given, the caller's (the console has one for
// its print items); the returned view stays valid until the next conversion into that area.
// In the area one blank follows the text, so that a print item takes the text and its
// trailing blank as one run: text.data()[text.size()] is ' '. Nothing is allocated and no
// conversion fails. The exception flags are left as the caller had them, except that inexact
// may be added to flags already pending.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

// The areas of a conversion: the text it hands back and the work area of the digit string.
// Both have room beyond their longest content, so that the layout moves digits and zeros in
// whole runs of `run` characters and then keeps only as many as it needs.
struct NumberTextArea {
  static constexpr std::size_t run = 16;
  std::array<char, 2 + 2 * run> text;  // sign, point, at most 15 zeros and a run of digits
  std::array<char, 2 * run> work;      // the digits, and a run beyond any of them
};

std::string_view integer_text(NumberTextArea& area, std::int16_t value);
std::string_view single_text(NumberTextArea& area, float value);
std::string_view double_text(NumberTextArea& area, double value);

// The decimal digits of a double, before any digit limit: the magnitude is
// 0.d1 d2 ... dn x 10^point. digits holds 1 to 16 digits, the first and the last not 0; zero
// (either sign) gives "0" with point 1 and sign ' '. A value that is not finite gives "1#INF",
// "1#NAN" or "1#IND" with point 1. The digits live in the area's work area, valid until the
// next conversion into it.
struct DecimalDigits {
  char sign;  // '-' or ' '
  std::string_view digits;
  int point;
};
DecimalDigits decimal_digits(NumberTextArea& area, double value);

namespace detail {
// single_text by the conversion of its decimal digits for every value: the reference for
// single_text's short way with whole numbers.
std::string_view single_text_by_digits(NumberTextArea& area, float value);
}  // namespace detail

}  // namespace console
