// scan_value for a double target against std::from_chars and strtod on the same lines: short
// numbers as typed, and long ones as other programs write them.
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

// Coefficients copied from other programs: 15 to 17 significant digits, in E form
// ("-1.23456789012345E-03") or in fixed form with up to four zeros after the point, the zero
// before it kept or left out ("0.000123...", ".000123...").
const std::vector<std::string>& long_lines() {
  static const std::vector<std::string> all = [] {
    std::mt19937_64 random(3);
    std::vector<std::string> v;
    for (int i = 0; i < 4096; ++i) {
      std::string s = random() % 2 == 0 ? "-" : "";
      const int digits = 15 + static_cast<int>(random() % 3);
      std::string d(1, static_cast<char>('1' + random() % 9));
      while (static_cast<int>(d.size()) < digits) d += static_cast<char>('0' + random() % 10);
      const int zeros = static_cast<int>(random() % 5);
      switch (random() % 3) {
        case 0: s += d.substr(0, 1) + "." + d.substr(1) + "E-0" + std::to_string(zeros + 1); break;
        case 1: s += "0." + std::string(static_cast<std::size_t>(zeros), '0') + d; break;
        default: s += "." + std::string(static_cast<std::size_t>(zeros), '0') + d; break;
      }
      v.push_back(s);
    }
    return v;
  }();
  return all;
}

void scan_value_double(benchmark::State& state, fp::Engine engine, bool long_numbers) {
  if (engine == fp::Engine::coprocessor && !fp::coprocessor_available()) {
    state.SkipWithError("no coprocessor");
    return;
  }
  fp::select_engine(engine);
  const auto& v = long_numbers ? long_lines() : lines();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto* line = reinterpret_cast<const std::uint8_t*>(v[i++ & 4095].c_str());
    benchmark::DoNotOptimize(console::scan_value(line, 0, console::TargetType::real).real);
  }
}

// The same lines for the library's conversions.
void from_chars_double(benchmark::State& state, bool long_numbers) {
  const auto& v = long_numbers ? long_lines() : lines();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& s = v[i++ & 4095];
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    benchmark::DoNotOptimize(d);
  }
}

void strtod_double(benchmark::State& state, bool long_numbers) {
  const auto& v = long_numbers ? long_lines() : lines();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strtod(v[i++ & 4095].c_str(), nullptr));
  }
}

BENCHMARK_CAPTURE(scan_value_double, coprocessor, fp::Engine::coprocessor, false);
BENCHMARK_CAPTURE(scan_value_double, software, fp::Engine::software, false);
BENCHMARK_CAPTURE(scan_value_double, long_numbers, fp::Engine::software, true);
BENCHMARK_CAPTURE(from_chars_double, short_numbers, false);
BENCHMARK_CAPTURE(from_chars_double, long_numbers, true);
BENCHMARK_CAPTURE(strtod_double, short_numbers, false);
BENCHMARK_CAPTURE(strtod_double, long_numbers, true);

}  // namespace

BENCHMARK_MAIN();
