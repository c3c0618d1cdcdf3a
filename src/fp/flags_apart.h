// Operations with their flags kept apart, for the conversions that keep the caller's flags
// (the number text and the numeric entry): the same bits as multiply, to_double and the
// widenings of extended.h on either engine, with the flags that those would raise added to
// `raised` instead of the sticky flags, which they leave as they are.
//
// They run the software engine's arithmetic whichever engine is chosen and never touch the
// coprocessor: on the unit, the first inexact result after its flags were cleared, and the
// clearing, each cost several times the arithmetic, and a conversion that starts from clear
// flags would pay both every time. The bits are the same either way, the engines being
// bit-identical.
//
// Example: with raised = 0, multiply(from_double(0.1, raised), from_double(3.0, raised),
// raised) is the extended product of the two doubles, and raised is inexact; flags() is
// unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fp/extended.h"

namespace fp::flags_apart {

// x multiplied by factors[0], ..., factors[count - 1] in turn, each product rounded as
// multiply rounds it.
Extended multiply_chain(Extended x, const Extended* factors, std::size_t count, Flags& raised);
Extended multiply(Extended a, Extended b, Flags& raised);
// Exact, raising nothing.
Extended from_int64(std::int64_t value, Flags& raised);
Extended from_double(double value, Flags& raised);
double to_double(Extended value, Flags& raised);

}  // namespace fp::flags_apart
