// The powers of ten in extended precision that the number text and the numeric entry scale
// with, and the scaling chain by them.
//
// The table holds 10^k and 10^-k for k = 1..7, 8..56 in steps of 8 and 64..320 in steps of
// 64: each entry is the extended value nearest to the exact power. 10^1..10^8, 10^16 and
// 10^24 are exact; the others are rounded. The rows are in that order, the positive powers
// first.
#pragma once

#include <array>
#include <cstddef>

#include "assertion/assertion.h"
#include "fp/extended.h"
#include "fp/flags_apart.h"

namespace console {

struct PowerOfTen {
  int exponent;  // k of 10^k
  fp::Extended value;
};

inline constexpr int power_table_digit_groups = 3;  // octal digits of the scale: 1, 8, 64
// clang-format off
inline constexpr std::array<PowerOfTen, 38> power_table{{
    {1, {0xA000000000000000ULL, 0x4002}},
    {2, {0xC800000000000000ULL, 0x4005}},
    {3, {0xFA00000000000000ULL, 0x4008}},
    {4, {0x9C40000000000000ULL, 0x400C}},
    {5, {0xC350000000000000ULL, 0x400F}},
    {6, {0xF424000000000000ULL, 0x4012}},
    {7, {0x9896800000000000ULL, 0x4016}},
    {8, {0xBEBC200000000000ULL, 0x4019}},
    {16, {0x8E1BC9BF04000000ULL, 0x4034}},
    {24, {0xD3C21BCECCEDA100ULL, 0x404E}},
    {32, {0x9DC5ADA82B70B59EULL, 0x4069}},
    {40, {0xEB194F8E1AE525FDULL, 0x4083}},
    {48, {0xAF298D050E4395D7ULL, 0x409E}},
    {56, {0x82818F1281ED44A0ULL, 0x40B9}},
    {64, {0xC2781F49FFCFA6D5ULL, 0x40D3}},
    {128, {0x93BA47C980E98CE0ULL, 0x41A8}},
    {192, {0xE070F78D3927556BULL, 0x427C}},
    {256, {0xAA7EEBFB9DF9DE8EULL, 0x4351}},
    {320, {0x81842F29F2CCE376ULL, 0x4426}},
    {-1, {0xCCCCCCCCCCCCCCCDULL, 0x3FFB}},
    {-2, {0xA3D70A3D70A3D70AULL, 0x3FF8}},
    {-3, {0x83126E978D4FDF3BULL, 0x3FF5}},
    {-4, {0xD1B71758E219652CULL, 0x3FF1}},
    {-5, {0xA7C5AC471B478423ULL, 0x3FEE}},
    {-6, {0x8637BD05AF6C69B6ULL, 0x3FEB}},
    {-7, {0xD6BF94D5E57A42BCULL, 0x3FE7}},
    {-8, {0xABCC77118461CEFDULL, 0x3FE4}},
    {-16, {0xE69594BEC44DE15BULL, 0x3FC9}},
    {-24, {0x9ABE14CD44753B53ULL, 0x3FAF}},
    {-32, {0xCFB11EAD453994BAULL, 0x3F94}},
    {-40, {0x8B61313BBABCE2C6ULL, 0x3F7A}},
    {-48, {0xBB127C53B17EC159ULL, 0x3F5F}},
    {-56, {0xFB158592BE068D2FULL, 0x3F44}},
    {-64, {0xA87FEA27A539E9A5ULL, 0x3F2A}},
    {-128, {0xDDD0467C64BCE4A1ULL, 0x3E55}},
    {-192, {0x91FF83775423CC06ULL, 0x3D81}},
    {-256, {0xC0314325637A193AULL, 0x3CAC}},
    {-320, {0xFD00B897478238D1ULL, 0x3BD7}},
}};
// clang-format on

// One tenth as the nearest extended value: the table entry for 10^-1.
inline constexpr fp::Extended one_tenth = power_table[19].value;

// Largest scale the chain takes: three octal digits, the highest at most 5 (10^320).
inline constexpr int largest_scale = 5 * 64 + 7 * 8 + 7;

// Multiplies x by 10^scale as a chain of table entries: |scale| written in octal as k0
// (lowest), k1, k2; for each digit in that order that is not 0, one multiplication by
// 10^k0, 10^(8 x k1) or 10^(64 x k2), the negative powers when scale < 0. Each product is
// rounded to a 64-bit significand, to nearest with ties to even; scale 0 returns x itself.
// The products are the multiplication with its flags kept apart (flags_apart.h): their flags
// are added to `raised`.
// Expects |scale| <= largest_scale. Inline, so that the factors are picked in the
// conversion's registers; the chain itself runs in one call.
[[gnu::always_inline]] inline fp::Extended scale_by_power_of_ten(fp::Extended x, int scale,
                                                                 fp::Flags& raised) {
  unsigned magnitude = static_cast<unsigned>(scale < 0 ? -scale : scale);
  MTX_ASSERT(magnitude <= static_cast<unsigned>(largest_scale));
  // Row of 10^(digit x 8^group): seven rows per group; the negative powers follow the 19
  // positive ones. Every group writes its entry; only a digit that is not 0 keeps it (a digit
  // 0 writes the first entry of its group, which the next group or nothing overwrites).
  const std::size_t sign_offset = scale < 0 ? 19 : 0;
  fp::Extended factors[power_table_digit_groups];
  std::size_t count = 0;
  for (std::size_t group = 0; group < power_table_digit_groups; ++group) {
    const unsigned digit = magnitude & 7u;
    magnitude >>= 3;
    factors[count] = power_table[sign_offset + group * 7 + (digit != 0 ? digit - 1 : 0)].value;
    count += digit != 0 ? 1 : 0;
  }
  return fp::flags_apart::multiply_chain(x, factors, count, raised);
}

// Whether a >= b, for two positive normal values (the conversions' scaled magnitudes and their
// bounds): their bits order them as their values, and the comparison raises no flag.
constexpr bool not_below(fp::Extended a, fp::Extended b) {
  return a.sign_exponent != b.sign_exponent ? a.sign_exponent > b.sign_exponent
                                            : a.significand >= b.significand;
}

}  // namespace console
