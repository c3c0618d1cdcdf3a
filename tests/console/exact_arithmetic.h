// Exact arithmetic for checking the number text and the numeric entry, independent of fp::
// natural numbers of any size, the extended product rounded to 64 bits, and the store to
// double, each done with plain integers.
#pragma once

#include <algorithm>
#include <bit>
#include <compare>
#include <cstdint>
#include <vector>

#include "console/power_table.h"
#include "fp/extended.h"

namespace exact {

// A natural number in 32-bit limbs, lowest first, no leading zero limbs.
class Natural {
 public:
  Natural() = default;
  explicit Natural(std::uint64_t v) {
    while (v != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(v));
      v >>= 32;
    }
  }
  static Natural power_of_ten(int k) {
    Natural n(1);
    for (int i = 0; i < k; ++i) n = n * Natural(10);
    return n;
  }
  static Natural power_of_two(int k) { return Natural(1) << k; }

  friend Natural operator+(const Natural& a, const Natural& b) {
    Natural r;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < std::max(a.limbs_.size(), b.limbs_.size()) || carry; ++i) {
      carry += static_cast<std::uint64_t>(a.limb(i)) + b.limb(i);
      r.limbs_.push_back(static_cast<std::uint32_t>(carry));
      carry >>= 32;
    }
    r.trim();
    return r;
  }
  // Expects a >= b.
  friend Natural operator-(const Natural& a, const Natural& b) {
    Natural r;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
      std::int64_t d = static_cast<std::int64_t>(a.limb(i)) - b.limb(i) - borrow;
      borrow = d < 0;
      if (d < 0) d += std::int64_t{1} << 32;
      r.limbs_.push_back(static_cast<std::uint32_t>(d));
    }
    r.trim();
    return r;
  }
  friend Natural operator*(const Natural& a, const Natural& b) {
    Natural r;
    r.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
    for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < b.limbs_.size() || carry; ++j) {
        carry += r.limbs_[i + j] + static_cast<std::uint64_t>(a.limbs_[i]) * b.limb(j);
        r.limbs_[i + j] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
      }
    }
    r.trim();
    return r;
  }
  friend Natural operator<<(const Natural& a, int bits) {
    if (a.limbs_.empty()) return a;
    Natural r;
    r.limbs_.assign(static_cast<std::size_t>(bits / 32), 0);
    const int s = bits % 32;
    std::uint32_t carry = 0;
    for (std::uint32_t l : a.limbs_) {
      r.limbs_.push_back(static_cast<std::uint32_t>((static_cast<std::uint64_t>(l) << s) | carry));
      carry = s == 0 ? 0 : l >> (32 - s);
    }
    if (carry) r.limbs_.push_back(carry);
    return r;
  }
  friend Natural operator>>(const Natural& a, int bits) {
    Natural r;
    const auto skip = static_cast<std::size_t>(bits / 32);
    const int s = bits % 32;
    for (std::size_t i = skip; i < a.limbs_.size(); ++i) {
      const std::uint64_t pair = (static_cast<std::uint64_t>(a.limb(i + 1)) << 32) | a.limbs_[i];
      r.limbs_.push_back(static_cast<std::uint32_t>(pair >> s));
    }
    r.trim();
    return r;
  }
  // The low 64 bits.
  std::uint64_t low64() const { return (static_cast<std::uint64_t>(limb(1)) << 32) | limb(0); }
  friend std::strong_ordering operator<=>(const Natural& a, const Natural& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() <=> b.limbs_.size();
    for (std::size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] <=> b.limbs_[i];
    return std::strong_ordering::equal;
  }
  friend bool operator==(const Natural& a, const Natural& b) { return a.limbs_ == b.limbs_; }

 private:
  std::uint32_t limb(std::size_t i) const { return i < limbs_.size() ? limbs_[i] : 0; }
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

inline Natural abs_difference(const Natural& a, const Natural& b) { return a < b ? b - a : a - b; }

// c x 2^two x 10^ten, multiplied by 2^shift2 x 10^shift10 so that it is whole. The shifts
// must be large enough: two + shift2 >= 0, ten + shift10 >= 0.
inline Natural scaled(const Natural& c, int two, int ten, int shift2, int shift10) {
  return (c * Natural::power_of_ten(ten + shift10)) << (two + shift2);
}

// A finite nonzero extended value as significand x 2^exponent (significand normalised).
struct Binary {
  std::uint64_t significand;
  int exponent;
};
inline Binary binary(fp::Extended x) {
  return {x.significand, (x.sign_exponent & 0x7FFF) - 16383 - 63};
}
inline fp::Extended extended(Binary b) {
  return {b.significand, static_cast<std::uint16_t>(b.exponent + 16383 + 63)};
}

// The full 128-bit product of two 64-bit numbers, from 32-bit halves (no 128-bit type needed).
struct Product {
  std::uint64_t high, low;
};
inline Product multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t mask = 0xFFFFFFFF;
  const std::uint64_t low_low = (a & mask) * (b & mask), low_high = (a & mask) * (b >> 32);
  const std::uint64_t high_low = (a >> 32) * (b & mask), high_high = (a >> 32) * (b >> 32);
  const std::uint64_t middle = (low_low >> 32) + (low_high & mask) + (high_low & mask);
  return {high_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32),
          (middle << 32) | (low_low & mask)};
}

// The product rounded to a 64-bit significand, to nearest with ties to even (normal range).
inline Binary rounded_product(Binary a, Binary b) {
  const Product p = multiply(a.significand, b.significand);
  int exponent = a.exponent + b.exponent;
  // The product of two normalised significands has 127 or 128 bits: drop 63 or 64 of them.
  const bool top = (p.high >> 63) != 0;
  const int shift = top ? 64 : 63;
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  const std::uint64_t rest = top ? p.low : p.low & ((std::uint64_t{1} << 63) - 1);
  std::uint64_t kept = top ? p.high : (p.high << 1) | (p.low >> 63);
  exponent += shift;
  if (rest > half || (rest == half && (kept & 1))) {
    if (++kept == 0) {  // carried out of the 64 bits
      kept = std::uint64_t{1} << 63;
      ++exponent;
    }
  }
  return {kept, exponent};
}

// The double nearest to the positive value b (ties to even), subnormals and zero included;
// expects b below the largest finite double.
inline double rounded_double(Binary b) {
  // The value is significand x 2^exponent; a double keeps 53 bits down to 2^-1074.
  const int top = b.exponent + 63;  // exponent of the leading bit
  int keep = 53;
  if (top < -1022) keep = 53 - (-1022 - top);
  if (keep < 0) return 0.0;
  const int shift = 64 - keep;
  std::uint64_t kept = shift >= 64 ? 0 : b.significand >> shift;
  const std::uint64_t rest =
      shift >= 64 ? b.significand : b.significand & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (kept & 1))) ++kept;
  // kept x 2^(exponent + shift), kept < 2^54.
  int e = b.exponent + shift;
  if (kept >> 53) {
    kept >>= 1;
    ++e;
  }
  if (kept == 0) return 0.0;
  std::uint64_t bits;
  if (kept >> 52) {  // normal: leading bit at 2^(e + 52)
    bits = (static_cast<std::uint64_t>(e + 52 + 1023) << 52) | (kept & ((1ULL << 52) - 1));
  } else {  // subnormal: e is -1074
    bits = kept;
  }
  return std::bit_cast<double>(bits);
}

// Runs a test body on each engine that the host has.
// The scaling chain by the octal digits of |scale|, each product rounded to 64 bits.
inline Binary model_scale(Binary x, int scale) {
  int magnitude = std::abs(scale);
  for (int weight : {1, 8, 64}) {
    const int digit = magnitude % 8;
    magnitude /= 8;
    if (digit == 0) continue;
    const int k = (scale < 0 ? -1 : 1) * digit * weight;
    const auto row = std::find_if(console::power_table.begin(), console::power_table.end(),
                                  [k](const console::PowerOfTen& r) { return r.exponent == k; });
    x = exact::rounded_product(x, exact::binary(row->value));
  }
  return x;
}

inline constexpr fp::Engine engines[] = {fp::Engine::coprocessor, fp::Engine::software};
inline const char* engine_name(fp::Engine e) {
  return e == fp::Engine::coprocessor ? "coprocessor" : "software";
}

}  // namespace exact
