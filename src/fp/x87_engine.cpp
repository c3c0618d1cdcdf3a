// The coprocessor engine: every operation is one instruction of the host's x87 unit, run on
// the 80-bit long double with the unit set to a 64-bit significand and rounding to nearest.
//
// The unit's flags are sticky like the process-wide flags: clear_flags clears both, and
// after each instruction the unit's flags are added to the process-wide value, so that this
// value always holds every flag raised since it was cleared. The operands and the result
// pass through platform::opaque so that the compiler neither folds the instruction nor moves it
// across the flag read.
#include "fp/operations.h"
#include "fp/platform.h"

#if MTXSOLVE_HAS_X87

#include <cmath>
#include <cstdint>
#include <cstring>

namespace fp::detail {

namespace {

using platform::X87;

constexpr Flags all_flags = invalid | division_by_zero | overflow | underflow | inexact;

void finish(Flags extra = 0) { raise_flags((platform::x87_status() & all_flags) | extra); }

template <typename Op>
Extended binary(Extended a, Extended b, Op op) {
  X87 x = platform::load(a);
  X87 y = platform::load(b);
  platform::opaque(x, y);
  X87 r = op(x, y);
  platform::opaque(r);
  finish();
  return platform::store(r);
}

Extended add(Extended a, Extended b) {
  return binary(a, b, [](X87 x, X87 y) { return x + y; });
}
Extended subtract(Extended a, Extended b) {
  return binary(a, b, [](X87 x, X87 y) { return x - y; });
}
Extended multiply(Extended a, Extended b) {
  return binary(a, b, [](X87 x, X87 y) { return x * y; });
}
Extended divide(Extended a, Extended b) {
  return binary(a, b, [](X87 x, X87 y) { return x / y; });
}

Ordering compare(Extended a, Extended b) {
  X87 x = platform::load(a);
  X87 y = platform::load(b);
  platform::opaque(x, y);
  Ordering result = Ordering::equal;
  Flags extra = 0;
  if (std::isunordered(x, y)) {
    result = Ordering::unordered;  // FCOM: any NaN is an invalid operation
    extra = invalid;
  } else if (x < y) {
    result = Ordering::less;
  } else if (y < x) {
    result = Ordering::greater;
  }
  finish(extra);
  return result;
}

template <typename T>
Extended widen(T value) {
  platform::opaque(value);
  X87 r = static_cast<X87>(value);
  platform::opaque(r);
  finish();
  return platform::store(r);
}

Extended from_double(double value) { return widen(value); }
Extended from_single(float value) { return widen(value); }
Extended from_int16(std::int16_t value) { return widen(value); }
Extended from_int64(std::int64_t value) { return widen(value); }

template <typename T>
T narrow(Extended value) {
  X87 x = platform::load(value);
  platform::opaque(x);
  T r = static_cast<T>(x);
  platform::opaque(r);
  finish();
  return r;
}

double to_double(Extended value) { return narrow<double>(value); }
float to_single(Extended value) { return narrow<float>(value); }

std::int16_t to_int16(Extended value) {
  X87 x = platform::load(value);
  platform::opaque(x);
  std::int16_t r = platform::store_int16(x);
  platform::opaque(r);
  finish();
  return r;
}

// The row operations: each element is the composition's own instructions (load, divide or
// multiply and subtract, store to double) on the unit. Reading the status word waits for the
// unit to finish all it has started, so it is read once per block of elements: the block's
// results go straight into the row, its old values kept aside as words, and when the read
// shows a stop flag the old values are put back and the block is run again element by
// element, from the flags before it, reading the status after each store, up to the element
// that stops. A stop flag that the unit holds from before is added to the process-wide value
// and cleared first, so that a stop flag seen during the row is the row's own; the other
// flags are added at the end.
//
// A block holds a row of the largest matrix (90 elements), so that an elimination reads the
// status once per row; what the row operations cost beyond the plain long double loops is
// the work around each row (the status read that waits for the row's last element, the
// dispatch, the flags). bench/NOTES.md has the figures.
constexpr Flags stop_flags = invalid | division_by_zero | overflow;
constexpr std::size_t block = 128;

// Readies the unit for rows: a stop flag that it holds from before goes to the process-wide
// value and is cleared, so that a stop flag read during the rows is their own.
void start_rows() {
  const Flags held = platform::x87_status() & all_flags;
  if ((held & stop_flags) != 0) {
    raise_flags(held);
    platform::clear_x87_flags();
  }
}

// Readies the unit for a row; operand (the divisor or the factor) is loaded only after this.
void start_row(double& operand) {
  start_rows();
  platform::opaque(operand);
}

// The operand is loaded once for the row, but the composition loads it for every element: a
// signalling NaN there raises invalid at element 0 (and nothing else, the other operations
// meeting a quiet NaN), so the row stops before it begins.
bool signalling(std::uint64_t bits) {
  constexpr std::uint64_t exponent_field = 0x7FF0'0000'0000'0000u;
  constexpr std::uint64_t fraction = (1ull << 52) - 1;
  constexpr std::uint64_t quiet = 1ull << 51;
  return (bits & exponent_field) == exponent_field && (bits & fraction) != 0 && (bits & quiet) == 0;
}

template <typename Element>
std::size_t row(double* x, std::ptrdiff_t stride, std::size_t count, Element element) {
  Flags status = 0;  // the flags of the row's blocks stored so far
  std::size_t k = 0;
  double* at = x;
  while (k < count) {
    const std::size_t n = count - k < block ? count - k : block;
    std::uint64_t saved[block];
    double* end = at;
    for (std::size_t i = 0; i < n; ++i, end += stride) {
      saved[i] = platform::load_word(end);
      *end = element(end);
    }
    const Flags after = platform::x87_status() & all_flags;  // after the stores, being a barrier
    if ((after & stop_flags) != 0) {
      for (std::size_t i = 0; i < n; ++i)
        platform::store_word(at + static_cast<std::ptrdiff_t>(i) * stride, saved[i]);
      break;
    }
    at = end;
    status = after;
    k += n;
  }
  if (k < count) {
    platform::clear_x87_flags();
    raise_flags(status);
    for (; k < count; ++k, at += stride) {
      double result = element(at);
      platform::opaque(result);
      status = platform::x87_status() & all_flags;
      if ((status & stop_flags) != 0) break;
      *at = result;
    }
  }
  raise_flags(status);
  return k;
}

// The operand as a double, once it is known not to be a signalling NaN.
double operand_value(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::size_t divide_row(double* x, std::ptrdiff_t stride, std::size_t count,
                       std::uint64_t divisor_bits) {
  if (count == 0) return 0;
  if (signalling(divisor_bits)) {
    raise_flags(invalid);
    return 0;
  }
  double divisor = operand_value(divisor_bits);
  start_row(divisor);
  const X87 d = divisor;
  return row(x, stride, count, [&](const double* at) { return static_cast<double>(*at / d); });
}

std::size_t reduce_row(double* x, const double* y, std::ptrdiff_t stride, std::size_t count,
                       std::uint64_t factor_bits) {
  if (count == 0) return 0;
  if (signalling(factor_bits)) {
    raise_flags(invalid);
    return 0;
  }
  double factor = operand_value(factor_bits);
  start_row(factor);
  const X87 f = factor;
  return row(x, stride, count, [&](const double* at) {
    const X87 b = y[at - x];
    return static_cast<double>(*at - b * f);
  });
}

// Rows side by side go in groups of eight, four, two and one, a column at a time: y's element
// is loaded once for the group, each element takes the same instructions as in reduce_row
// (the product with the factor, read as a double, and the difference on the unit, the store
// to double), and the row elements of a column lie next to each other in memory. The status
// is read once per group, after the stores, the group's old values kept aside as words. The
// factors are read as the group begins, as reduce_row reads its factor (the matrix holds them
// in the pivot's column, which the group changes). A group whose read shows a stop flag is
// put back, the flags as they stood before it, and from its first row on the rows go one
// after the other through reduce_row, which stops where the first of them stops. Each
// element's value and flags are thus those of reduce_row, and the flags of a group that
// finishes are the union of its rows' flags, as the rows in turn would raise them.
// The groups take an elimination of N = 89 about a tenth faster than the rows one after the
// other (bench/NOTES.md).
template <std::size_t rows>
Flags reduce_group(double* x, const double* y, std::ptrdiff_t stride, std::size_t count,
                   const double* factors) {
  double f[rows];
  std::memcpy(f, factors, sizeof f);
  std::uint64_t saved[block][rows];
  double* column = x;
  for (std::size_t j = 0; j < count; ++j, column += stride) {
    std::memcpy(saved[j], column, sizeof saved[j]);
    const X87 b = y[static_cast<std::ptrdiff_t>(j) * stride];
    for (std::size_t r = 0; r < rows; ++r)
      column[r] = static_cast<double>(column[r] - b * static_cast<X87>(f[r]));
  }
  const Flags after = platform::x87_status() & all_flags;  // after the stores, being a barrier
  if ((after & stop_flags) != 0) {
    column = x;
    for (std::size_t j = 0; j < count; ++j, column += stride)
      std::memcpy(column, saved[j], sizeof saved[j]);
  }
  return after;
}

std::size_t reduce_rows(double* x, std::size_t rows, const double* y, std::ptrdiff_t stride,
                        std::size_t count, const double* factors) {
  if (count == 0 || count > block)
    return rows_in_turn(reduce_row, x, 0, rows, y, stride, count, factors);
  for (std::size_t i = 0; i < rows; ++i)
    if (signalling(platform::load_word(factors + i)))
      return rows_in_turn(reduce_row, x, 0, rows, y, stride, count, factors);
  start_rows();
  Flags status = 0;  // the flags of the groups stored so far
  for (std::size_t first = 0; first < rows;) {
    const std::size_t left = rows - first;
    const std::size_t n = left >= 8 ? 8 : left >= 4 ? 4 : left >= 2 ? 2 : 1;
    Flags (*const group)(double*, const double*, std::ptrdiff_t, std::size_t, const double*) =
        n == 8   ? reduce_group<8>
        : n == 4 ? reduce_group<4>
        : n == 2 ? reduce_group<2>
                 : reduce_group<1>;
    const Flags after = group(x + first, y, stride, count, factors + first);
    if ((after & stop_flags) != 0) {
      platform::clear_x87_flags();
      raise_flags(status);
      return rows_in_turn(reduce_row, x, first, rows, y, stride, count, factors);
    }
    status = after;
    first += n;
  }
  raise_flags(status);
  return rows * count;
}

}  // namespace

const Operations coprocessor_operations = {
#define MTXSOLVE_FP_X87_ENTRY(name, result, parameters, arguments) name,
    MTXSOLVE_FP_SCALAR_OPERATIONS(MTXSOLVE_FP_X87_ENTRY)
#undef MTXSOLVE_FP_X87_ENTRY
        divide_row,
    reduce_row,
    reduce_rows,
};

}  // namespace fp::detail

#endif
