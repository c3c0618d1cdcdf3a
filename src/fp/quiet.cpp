// The quiet forms' cases that their inline steps leave: the software operations themselves,
// with the sticky flags set aside around them.
#include "fp/quiet.h"

#include "fp/operations.h"
#include "fp/soft_float.h"

namespace fp {

namespace {

// Runs a software operation with the flags it raises going to `raised`; the sticky flags
// are as they were before.
template <typename Op>
auto quietly(Flags& raised, Op op) {
  const Flags before = detail::take_flags();
  const auto result = op();
  raised |= detail::take_flags();
  detail::raise_flags(before);
  return result;
}

}  // namespace

Extended quiet_detail::general_chain(Extended x, const Extended* factors, std::size_t count,
                                     Flags& raised) {
  for (std::size_t i = 0; i < count; ++i) {
    x = quietly(raised, [&] { return detail::soft::multiply(x, factors[i]); });
  }
  return x;
}

double quiet_detail::general_to_double(Extended value, Flags& raised) {
  return quietly(raised, [&] { return detail::soft::to_double(value); });
}

Extended quiet_detail::general_from_double(double value, Flags& raised) {
  return quietly(raised, [&] { return detail::soft::from_double(value); });
}

void raise_flags(Flags raised) { detail::raise_flags(raised); }

}  // namespace fp
