// 128-bit integer steps for the software engine, in 64-bit arithmetic.
#pragma once

#include <bit>
#include <cstdint>

namespace fp::detail::soft {

struct Wide {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
};

// The full 128-bit product of two 64-bit integers: one multiplication where the compiler has
// a 128-bit integer type (unless MTXSOLVE_PORTABLE_WIDE asks for the portable steps, so that
// they can be tested on such a host too), four of 32 x 32 bits otherwise.
#if defined(__SIZEOF_INT128__) && !defined(MTXSOLVE_PORTABLE_WIDE)
inline Wide multiply_wide(std::uint64_t a, std::uint64_t b) {
  __extension__ using Unsigned128 = unsigned __int128;
  const Unsigned128 product = static_cast<Unsigned128>(a) * b;
  return Wide{static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
}
#else
inline Wide multiply_wide(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32;
  const std::uint64_t b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
  const std::uint64_t low = a_lo * b_lo;
  const std::uint64_t mid1 = a_hi * b_lo;
  const std::uint64_t mid2 = a_lo * b_hi;
  const std::uint64_t high = a_hi * b_hi;
  const std::uint64_t cross = (low >> 32) + (mid1 & 0xFFFFFFFFu) + (mid2 & 0xFFFFFFFFu);
  return Wide{high + (mid1 >> 32) + (mid2 >> 32) + (cross >> 32),
              (cross << 32) | (low & 0xFFFFFFFFu)};
}
#endif

// Shifts hi:lo right by count bits; any 1 bit shifted out is kept in bit 0 (the sticky bit),
// so that the result is zero only when the value was.
inline Wide shift_right_sticky(Wide v, std::uint32_t count) {
  if (count < 64) {  // count 0 included, without a branch
    const bool lost = (v.lo & ((1ull << count) - 1)) != 0;
    return Wide{v.hi >> count, ((v.hi << 1) << (63 - count)) | (v.lo >> count) | (lost ? 1u : 0u)};
  }
  if (count < 128) {
    const std::uint32_t rest = count - 64;
    const bool lost = v.lo != 0 || (rest != 0 && (v.hi << (64 - rest)) != 0);
    return Wide{0, (rest == 0 ? v.hi : v.hi >> rest) | (lost ? 1u : 0u)};
  }
  return Wide{0, (v.hi | v.lo) != 0 ? 1u : 0u};
}

// Shifts hi:lo left by count bits, 0 <= count < 128 (below 64 without a branch).
inline Wide shift_left(Wide v, std::uint32_t count) {
  if (count < 64) return Wide{(v.hi << count) | ((v.lo >> 1) >> (63 - count)), v.lo << count};
  return Wide{v.lo << (count - 64), 0};
}

// Shifts hi:lo right by count bits, 0 <= count < 64; the bits shifted out are lost.
inline Wide shift_right(Wide v, std::uint32_t count) {
  return Wide{v.hi >> count, (v.lo >> count) | ((v.hi << 1) << (63 - count))};
}

inline std::uint32_t leading_zeros(Wide v) {
  return v.hi != 0 ? static_cast<std::uint32_t>(std::countl_zero(v.hi))
                   : 64u + static_cast<std::uint32_t>(std::countl_zero(v.lo));
}

// Divides u1:u0 by v, where bit 63 of v is set and u1 < v, so that the quotient fits in
// 64 bits. Returns the quotient; remainder receives the remainder. On x86-64 the host's one
// 128 by 64-bit division (unless MTXSOLVE_PORTABLE_WIDE asks for the portable steps), which
// the precondition keeps from faulting; otherwise two steps of schoolbook division in base
// 2^32, each digit estimated from the top digit of v and corrected.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(MTXSOLVE_PORTABLE_WIDE)
inline std::uint64_t divide_wide(std::uint64_t u1, std::uint64_t u0, std::uint64_t v,
                                 std::uint64_t& remainder) {
  std::uint64_t quotient = 0;
  __asm__("divq %[v]" : "=a"(quotient), "=d"(remainder) : [v] "rm"(v), "a"(u0), "d"(u1) : "cc");
  return quotient;
}
#else
inline std::uint64_t divide_wide(std::uint64_t u1, std::uint64_t u0, std::uint64_t v,
                                 std::uint64_t& remainder) {
  constexpr std::uint64_t base = 1ull << 32;
  const std::uint64_t v_hi = v >> 32, v_lo = v & 0xFFFFFFFFu;
  const std::uint64_t u0_hi = u0 >> 32, u0_lo = u0 & 0xFFFFFFFFu;

  std::uint64_t q1 = u1 / v_hi;
  std::uint64_t rest = u1 - q1 * v_hi;
  while (q1 >= base || q1 * v_lo > ((rest << 32) | u0_hi)) {
    --q1;
    rest += v_hi;
    if (rest >= base) break;
  }
  const std::uint64_t u21 = (u1 << 32) + u0_hi - q1 * v;

  std::uint64_t q0 = u21 / v_hi;
  rest = u21 - q0 * v_hi;
  while (q0 >= base || q0 * v_lo > ((rest << 32) | u0_lo)) {
    --q0;
    rest += v_hi;
    if (rest >= base) break;
  }
  remainder = (u21 << 32) + u0_lo - q0 * v;
  return (q1 << 32) + q0;
}
#endif

}  // namespace fp::detail::soft
