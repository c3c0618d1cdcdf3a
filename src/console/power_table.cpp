#include "console/power_table.h"

#include <cstdlib>

namespace console {

fp::Extended scale_by_power_of_ten(fp::Extended x, int scale, fp::Flags& raised) {
  unsigned magnitude = static_cast<unsigned>(scale < 0 ? -scale : scale);
  if (magnitude > static_cast<unsigned>(largest_scale)) std::abort();
  // Row of 10^(digit x 8^group): seven rows per group; the negative powers follow the 19
  // positive ones.
  const std::size_t sign_offset = scale < 0 ? 19 : 0;
  for (std::size_t group = 0; group < power_table_digit_groups; ++group) {
    const unsigned digit = magnitude & 7u;
    magnitude >>= 3;
    if (digit != 0)
      x = fp::multiply(x, power_table[sign_offset + group * 7 + digit - 1].value, raised);
  }
  return x;
}

}  // namespace console
