// The table of operations that each engine fills in, and the one place where an engine
// raises exception flags. Internal to fp/.
//
// The scalar operations are listed once, in MTXSOLVE_FP_SCALAR_OPERATIONS: the table's
// members, the dispatch (engine.cpp), the software engine's declarations (soft_float.h) and
// both engines' tables (soft_engine.cpp, x87_engine.cpp) are made from that list. The
// documented declarations are extended.h's, written out with their contracts; a dispatch
// that differed from one would leave it undefined, which the link reports. The two row
// operations follow the list by hand, their table taking the operand as its bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fp/extended.h"
#include "fp/platform.h"

namespace fp::detail {

// X(name, result, parameters, arguments) for each scalar operation of extended.h, in the
// order of the table.
#define MTXSOLVE_FP_SCALAR_OPERATIONS(X)                  \
  X(add, Extended, (Extended a, Extended b), (a, b))      \
  X(subtract, Extended, (Extended a, Extended b), (a, b)) \
  X(multiply, Extended, (Extended a, Extended b), (a, b)) \
  X(divide, Extended, (Extended a, Extended b), (a, b))   \
  X(compare, Ordering, (Extended a, Extended b), (a, b))  \
  X(from_double, Extended, (double value), (value))       \
  X(from_single, Extended, (float value), (value))        \
  X(from_int16, Extended, (std::int16_t value), (value))  \
  X(from_int64, Extended, (std::int64_t value), (value))  \
  X(to_double, double, (Extended value), (value))         \
  X(to_single, float, (Extended value), (value))          \
  X(to_int16, std::int16_t, (Extended value), (value))

// A member of the list as a declaration.
#define MTXSOLVE_FP_DECLARE(name, result, parameters, arguments) result name parameters;

struct Operations {
#define MTXSOLVE_FP_MEMBER(name, result, parameters, arguments) result(*name) parameters;
  MTXSOLVE_FP_SCALAR_OPERATIONS(MTXSOLVE_FP_MEMBER)
#undef MTXSOLVE_FP_MEMBER
  // The row operations take the divisor or factor as its bits (platform::load_word).
  std::size_t (*divide_row)(double*, std::ptrdiff_t, std::size_t, std::uint64_t);
  std::size_t (*reduce_row)(double*, const double*, std::ptrdiff_t, std::size_t, std::uint64_t);
  std::size_t (*reduce_rows)(double*, std::size_t, const double*, std::ptrdiff_t, std::size_t,
                             const double*);
};

// The software engine, always present.
extern const Operations software_operations;
#if MTXSOLVE_HAS_X87
// The coprocessor engine, where the host has the x87 unit.
extern const Operations coprocessor_operations;
#endif

// reduce_rows through an engine's reduce_row, the rows one after the other from row first on
// (those before it finished): each factor read as its row begins, and what reduce_rows
// returns for all rows.
template <typename ReduceRow>
std::size_t rows_in_turn(ReduceRow reduce_row, double* x, std::size_t first, std::size_t rows,
                         const double* y, std::ptrdiff_t stride, std::size_t count,
                         const double* factors) {
  for (std::size_t i = first; i < rows; ++i) {
    const std::size_t done = reduce_row(x + i, y, stride, count, platform::load_word(factors + i));
    if (done < count) return i * count + done;
  }
  return rows * count;
}

// The process-wide flags, which are cleared (the unit's own flags are left alone): with
// raise_flags (extended.h), through which both engines raise every flag, lets an engine tell
// the flags of one step from those raised before it.
Flags take_flags();

}  // namespace fp::detail
