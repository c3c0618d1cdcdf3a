// Seeded random draws for the floating-point property tests, and the environment settings
// that scale a run (the number of cases, the seed).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>

namespace fp_test {

// The value of an environment variable as a number, or fallback when it is unset or empty.
inline std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}

// The plain draws; each test adds the shapes of operand it needs.
class RandomDraw {
 public:
  explicit RandomDraw(std::uint64_t seed) : random_(seed) {}

  std::uint64_t bits() { return random_(); }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
  bool chance(std::uint32_t one_in) { return below(one_in) == 0; }

 private:
  std::mt19937_64 random_;
};

}  // namespace fp_test
