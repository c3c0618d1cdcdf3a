// Extended-precision arithmetic: the value type, the operations and the exception flags.
//
// Every operation works on the IEEE extended format (64-bit significand with an explicit
// leading bit, 15-bit exponent with bias 16383, subnormals), rounds to nearest with ties to
// even, and raises the sticky exception flags. Two engines give bit-identical results and
// flags: the coprocessor engine (the host's 80-bit long double, where it has one) and the
// software engine (portable integer code). The engine is chosen once at start-up.
//
// Invalid operations return the default quiet NaN (sign set, significand C000000000000000h,
// the "indefinite"); conversions to a 16-bit integer that are invalid return -32768 (8000h).
// Operations never trap: the solver examines the flags after each stored result.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fp {

// The bits of an extended value, as the 80-bit format lays them out.
struct Extended {
  std::uint64_t significand = 0;    // bit 63 is the explicit integer bit
  std::uint16_t sign_exponent = 0;  // bit 15 sign, bits 0-14 biased exponent
  friend bool operator==(const Extended&, const Extended&) = default;
};

// Exception flags, at the bit positions of the coprocessor status word.
using Flags = unsigned;
inline constexpr Flags invalid = 0x01;
inline constexpr Flags division_by_zero = 0x04;
inline constexpr Flags overflow = 0x08;
inline constexpr Flags underflow = 0x10;
inline constexpr Flags inexact = 0x20;

enum class Engine { coprocessor, software };

// True where the host has the 80-bit long double, so the coprocessor engine can run.
bool coprocessor_available();
// Chooses the engine for every later operation. Start-up calls it once; tests may call it
// again between runs. Choosing the coprocessor where none is available chooses the software
// engine.
void select_engine(Engine engine);
Engine selected_engine();

// The sticky flags raised since the last clear_flags.
Flags flags();
void clear_flags();
// Adds to the sticky flags, as an operation that raised them would: both engines raise every
// flag through here, and a conversion adds the flags that an operation of flags_apart.h
// handed back.
void raise_flags(Flags raised);

Extended add(Extended a, Extended b);
Extended subtract(Extended a, Extended b);
Extended multiply(Extended a, Extended b);
Extended divide(Extended a, Extended b);

enum class Ordering { less, equal, greater, unordered };
// Compares as the coprocessor's FCOM does: any NaN operand gives unordered and raises invalid.
Ordering compare(Extended a, Extended b);

// Exact widenings (a signalling NaN operand raises invalid and becomes quiet).
Extended from_double(double value);
Extended from_single(float value);
Extended from_int16(std::int16_t value);
Extended from_int64(std::int64_t value);

// Stores: round once from extended to the destination format, subnormal results included,
// raising overflow, underflow and inexact as the coprocessor store does.
double to_double(Extended value);
float to_single(Extended value);
// Rounds to the nearest integer, ties to even; a result outside -32768..32767 or a NaN is
// invalid and gives -32768.
std::int16_t to_int16(Extended value);

// Row operations of the elimination, on count doubles at x[k * stride], k = 0, 1, ..., in
// this order (and y[k * stride] beside them):
//   divide_row: x[k * stride] = to_double(divide(from_double(x[k * stride]),
//                                                from_double(divisor)))
//   reduce_row: x[k * stride] = to_double(subtract(from_double(x[k * stride]),
//                   multiply(from_double(y[k * stride]), from_double(factor))))
// so the product is not rounded to double, and each result is rounded once to double when
// stored. Every element's bits and flags are exactly those of that composition on the
// selected engine. At the first element whose composition raises invalid, division by zero
// or overflow, the operation stops before storing it and returns its index; otherwise it
// returns count. Either way the flags raised are those of every element run, the one it
// stopped at included. x and y must not overlap; divisor and factor are read once, before the
// row changes, so they may be elements of the row. Elements and operands are moved as 64-bit
// words, never as doubles through the host's registers (which on some hosts quiets a
// signalling NaN): an element that is not stored keeps its bits.
std::size_t divide_row(double* x, std::ptrdiff_t stride, std::size_t count, const double& divisor);
std::size_t reduce_row(double* x, const double* y, std::ptrdiff_t stride, std::size_t count,
                       const double& factor);
// reduce_row on rows rows in turn, row i at x + i with factor factors[i], all with the same
// y: the updates of an elimination that share the pivot row, with the rows side by side as a
// column-major matrix keeps them (stride at least rows, so that no two rows overlap). Each
// factor is read once, before its row changes. At the first row that stops, the operation
// returns its number times count plus its stop index; the rows after it are left as they
// were and their flags are not raised. Otherwise it returns rows times count.
std::size_t reduce_rows(double* x, std::size_t rows, const double* y, std::ptrdiff_t stride,
                        std::size_t count, const double* factors);

}  // namespace fp
