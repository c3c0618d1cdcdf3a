#include "console/power_table.h"

#include <cstdlib>

namespace console {

fp::Extended scale_by_power_of_ten(fp::Extended x, int scale, fp::Flags& raised) {
  unsigned magnitude = static_cast<unsigned>(scale < 0 ? -scale : scale);
  if (magnitude > static_cast<unsigned>(largest_scale)) std::abort();
  // Row of 10^(digit x 8^group): seven rows per group; the negative powers follow the 19
  // positive ones.
  const std::size_t sign_offset = scale < 0 ? 19 : 0;
  // Every group writes its entry; only a digit that is not 0 keeps it (a digit 0 writes the
  // first entry of its group, which the next group or nothing overwrites).
  fp::Extended factors[power_table_digit_groups];
  std::size_t count = 0;
  for (std::size_t group = 0; group < power_table_digit_groups; ++group) {
    const unsigned digit = magnitude & 7u;
    magnitude >>= 3;
    factors[count] = power_table[sign_offset + group * 7 + (digit != 0 ? digit - 1 : 0)].value;
    count += digit != 0 ? 1 : 0;
  }
  return fp::multiply_chain(x, factors, count, raised);
}

}  // namespace console
