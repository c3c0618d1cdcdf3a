// Double text against the standard library's shortest text and the %.16G format, on the
// same spread of doubles.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "console/number_text.h"
#include "fp/extended.h"

namespace {

// Doubles over the whole exponent range, and a set like the solver's results.
std::vector<double> values(bool wide) {
  // The fixed seed gives every benchmark here the same doubles for the same argument, so their
  // times can be compared.
  std::mt19937_64 random(1);
  std::vector<double> v;
  while (v.size() < 4096) {
    std::uint64_t bits = random();
    // Keeps the sign and the 52 fraction bits and draws a biased exponent from 1013 to 1032, that
    // is 2^-10 to 2^9, so magnitudes run from about 0.001 to just under 1024.
    if (!wide) bits = (bits & 0x800FFFFFFFFFFFFFULL) | ((1013 + random() % 20) << 52);
    // An exponent field of all ones is an infinity or a NaN. Such a draw is dropped and the loop
    // goes on until 4096 values are held, the power of two that the & 4095 index relies on.
    if (((bits >> 52) & 0x7FF) == 0x7FF) continue;
    v.push_back(std::bit_cast<double>(bits));
  }
  return v;
}

void double_text(benchmark::State& state, fp::Engine engine) {
  if (engine == fp::Engine::coprocessor && !fp::coprocessor_available()) {
    state.SkipWithError("no coprocessor");
    return;
  }
  fp::select_engine(engine);
  const std::vector<double> v = values(state.range(0) != 0);
  console::NumberTextArea area;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(console::double_text(area, v[i++ & 4095]).data());
  }
}

void to_chars_shortest(benchmark::State& state) {
  const std::vector<double> v = values(state.range(0) != 0);
  char text[32];
  std::size_t i = 0;
  for (auto _ : state) {
    const auto r = std::to_chars(text, text + sizeof text, v[i++ & 4095]);
    benchmark::DoNotOptimize(r.ptr);
    // Makes the compiler treat the bytes of text as read, so their stores stay in the timed loop.
    benchmark::ClobberMemory();
  }
}

void snprintf_16g(benchmark::State& state) {
  const std::vector<double> v = values(state.range(0) != 0);
  char text[32];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.16G", v[i++ & 4095]));
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(double_text, coprocessor, fp::Engine::coprocessor)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(double_text, software, fp::Engine::software)->Arg(0)->Arg(1);
BENCHMARK(to_chars_shortest)->Arg(0)->Arg(1);
BENCHMARK(snprintf_16g)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
