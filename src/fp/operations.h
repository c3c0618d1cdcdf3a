// The table of operations that each engine fills in, and the one place where an engine
// raises exception flags. Internal to fp/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fp/extended.h"
#include "fp/host_float.h"

namespace fp::detail {

struct Operations {
  Extended (*add)(Extended, Extended);
  Extended (*subtract)(Extended, Extended);
  Extended (*multiply)(Extended, Extended);
  Extended (*divide)(Extended, Extended);
  Ordering (*compare)(Extended, Extended);
  Extended (*from_double)(double);
  Extended (*from_single)(float);
  Extended (*from_int16)(std::int16_t);
  Extended (*from_int64)(std::int64_t);
  double (*to_double)(Extended);
  float (*to_single)(Extended);
  std::int16_t (*to_int16)(Extended);
  // The row operations take the divisor or factor as its bits (host::load_word).
  std::size_t (*divide_row)(double*, std::ptrdiff_t, std::size_t, std::uint64_t);
  std::size_t (*reduce_row)(double*, const double*, std::ptrdiff_t, std::size_t, std::uint64_t);
};

// The software engine, always present.
extern const Operations software_operations;
#if MTXSOLVE_HAS_X87
// The coprocessor engine, where the host has the x87 unit.
extern const Operations coprocessor_operations;
#endif

// Adds to the sticky flags of the process. Both engines raise every flag through here.
void raise_flags(Flags raised);
// The process-wide flags, which are cleared (the unit's own flags are left alone): with
// raise_flags, lets an engine tell the flags of one step from those raised before it.
Flags take_flags();

}  // namespace fp::detail
