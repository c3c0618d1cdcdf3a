// What differs between hosts for floating point, in one place.
//
// The coprocessor engine needs the 80-bit extended long double of the x86 floating-point
// unit. MTXSOLVE_HAS_X87 is 1 where the host has it and the build has not asked for the
// software engine alone (MTXSOLVE_SOFTWARE_ONLY, which makes long double the 64-bit format);
// everywhere else it is 0 and no code of the coprocessor engine is compiled.
//
// The few things that plain C++ cannot say about the unit (its control word, its exception
// flags alone, the store to a 16-bit integer with the current rounding, and a barrier that
// keeps the compiler from folding or moving an operation across the flag reads) are here as
// one-instruction inline functions.
#pragma once

#include <cstdint>
#include <cstring>

#include "fp/extended.h"

#if !defined(MTXSOLVE_SOFTWARE_ONLY) && (defined(__x86_64__) || defined(__i386__)) && \
    defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64
#define MTXSOLVE_HAS_X87 1
#else
#define MTXSOLVE_HAS_X87 0
#endif

namespace fp::platform {

// A double's bits read from memory and written back as a 64-bit word. Where doubles move
// through the x87 registers (i686), a load and store as a double would quiet a signalling
// NaN; the row operations move elements that they do not compute on only this way.
inline std::uint64_t load_word(const double* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}
inline void store_word(double* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); }

#if MTXSOLVE_HAS_X87

using X87 = long double;

// Control word: every exception masked (operations never trap; the flags are read instead),
// precision control 64-bit significand, rounding to nearest.
inline constexpr std::uint16_t x87_control_word = 0x037F;

inline void set_x87_control_word(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

// The unit's own sticky exception flags, at the bit positions that extended.h uses. Only the
// x87 status word is read and cleared: the SSE flags, which any other double arithmetic in
// the process sets, are not the engine's. (feclearexcept and fetestexcept would take both,
// and clearing that way costs several times the operation itself.)
inline void clear_x87_flags() { asm volatile("fnclex" : : : "memory"); }

inline std::uint16_t x87_status() {
  std::uint16_t word;
  asm volatile("fnstsw %0" : "=am"(word) : : "memory");
  return word;
}

// Makes values unknown to the optimiser at this point: they cannot be folded, and work that
// uses them cannot move above this point; being volatile, the point stays in order with the
// flag reads and clears. The values stay in the unit's registers (x in st(0), y in st(1)).
inline void opaque(X87& x) { asm volatile("" : "+t"(x) : : "memory"); }
inline void opaque(X87& x, X87& y) { asm volatile("" : "+t"(x), "+u"(y) : : "memory"); }
template <typename T>
inline void opaque(T& value) {
  asm volatile("" : "+m"(value) : : "memory");
}

inline X87 load(Extended value) {
  X87 x = 0;
  unsigned char bytes[sizeof(X87)] = {};
  std::memcpy(bytes, &value.significand, 8);
  std::memcpy(bytes + 8, &value.sign_exponent, 2);
  std::memcpy(&x, bytes, sizeof(X87));
  return x;
}

inline Extended store(X87 x) {
  unsigned char bytes[sizeof(X87)];
  std::memcpy(bytes, &x, sizeof(X87));
  Extended value;
  std::memcpy(&value.significand, bytes, 8);
  std::memcpy(&value.sign_exponent, bytes + 8, 2);
  return value;
}

// FIST to a 16-bit integer: rounds by the control word; out of range or NaN stores 8000h
// and raises invalid.
inline std::int16_t store_int16(X87 x) {
  std::int16_t result;
  asm volatile("fists %0" : "=m"(result) : "t"(x));
  return result;
}

#else

// No unit: no flags of its own to clear.
inline void clear_x87_flags() {}

#endif

}  // namespace fp::platform
