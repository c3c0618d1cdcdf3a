// scan_value for a double target against std::from_chars and strtod on the same lines.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/numeric_entry.h"
#include "fp/extended.h"

namespace {

// Typed coefficients: a sign now and then, up to 17 significant digits, a point, and an
// exponent in one line out of four.
const std::vector<std::string>& lines() {
  // Built once, on the first call. Each benchmark calls lines() before its loop, so the building
  // stays out of the timing, and the fixed seed repeats the same lines in every run.
  static const std::vector<std::string> all = [] {
    std::mt19937_64 random(2);
    std::vector<std::string> v;
    for (int i = 0; i < 4096; ++i) {
      std::string s;
      if (random() % 3 == 0) s += '-';
      const int digits = 1 + static_cast<int>(random() % 17);
      // The point falls on 0 to digits. With 3 digits, 0 gives a leading point as in .123, 2 gives
      // 12.3, and 3 is never reached by d, so the line has no point.
      const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 1));
      for (int d = 0; d < digits; ++d) {
        if (d == point) s += '.';
        s += static_cast<char>('0' + random() % 10);
      }
      // The exponent runs from -30 to 30, and a positive one carries no plus sign, as in E7.
      if (random() % 4 == 0) s += "E" + std::to_string(static_cast<int>(random() % 61) - 30);
      v.push_back(s);
    }
    return v;
  }();
  return all;
}

void scan_value_double(benchmark::State& state, fp::Engine engine) {
  if (engine == fp::Engine::coprocessor && !fp::coprocessor_available()) {
    state.SkipWithError("no coprocessor");
    return;
  }
  fp::select_engine(engine);
  const auto& v = lines();
  std::size_t i = 0;
  for (auto _ : state) {
    // The vector does not change once built, so the pointer stays valid, and c_str() ends the line
    // with a 0 byte.
    const auto* line = reinterpret_cast<const std::uint8_t*>(v[i++ & 4095].c_str());
    benchmark::DoNotOptimize(console::scan_value(line, 0, console::TargetType::real).real);
  }
}

void from_chars_double(benchmark::State& state) {
  const auto& v = lines();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& s = v[i++ & 4095];
    double d = 0;
    // The end comes from the pointer pair here, while strtod needs the terminating 0 byte to stop.
    std::from_chars(s.data(), s.data() + s.size(), d);
    benchmark::DoNotOptimize(d);
  }
}

void strtod_double(benchmark::State& state) {
  const auto& v = lines();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strtod(v[i++ & 4095].c_str(), nullptr));
  }
}

BENCHMARK_CAPTURE(scan_value_double, coprocessor, fp::Engine::coprocessor);
BENCHMARK_CAPTURE(scan_value_double, software, fp::Engine::software);
BENCHMARK(from_chars_double);
BENCHMARK(strtod_double);

}  // namespace

BENCHMARK_MAIN();
