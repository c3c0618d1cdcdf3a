// The Gauss-Jordan elimination of the largest system (N = 89) on each floating-point engine,
// and the same loops in plain long double on the same systems as the baseline for the
// coprocessor engine. Goals: the coprocessor engine close to the baseline, the software
// engine within 2x of the coprocessor engine on the mixed system. Run with
// --benchmark_repetitions=11 --benchmark_enable_random_interleaving=true and compare the
// medians: the ratios hold on a busy machine, single runs do not.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>

#include "fp/extended.h"
#include "solver/matrix.h"

namespace {

constexpr std::int16_t largest_n = 89;
constexpr double updates = largest_n * (largest_n - 1.0) * (largest_n + 1.0);

// A system with a dominant diagonal, the same every time: the significands come from a fixed
// linear congruential sequence, off-diagonal entries in [1, 2), diagonal ones in [256, 512).
// With mixed, the off-diagonal entries also take either sign and a power of two from 2^-8
// to 2^7, so that the updates meet products of every size against the elements.
void fill_system(solver::Matrix& a, bool mixed = false) {
  constexpr std::uint64_t one = 0x3FF0'0000'0000'0000u;
  constexpr std::uint64_t two_to_the_8 = 0x4070'0000'0000'0000u;
  std::uint32_t state = 12345;
  for (int i = 1; i <= largest_n; ++i)
    for (int j = 1; j <= largest_n + 1; ++j) {
      state = state * 1664525u + 1013904223u;
      const std::uint64_t significand = static_cast<std::uint64_t>(state) << 20;
      std::uint64_t bits = (i == j ? two_to_the_8 : one) | significand;
      if (mixed && i != j) {
        const std::uint64_t scale = state & 15;  // the state's low bits: scale and sign
        bits = (bits - (8ull << 52) + (scale << 52)) | (std::uint64_t{(state >> 4) & 1} << 63);
      }
      solver::store(a, i, j, std::bit_cast<double>(bits));
    }
}

void count_updates(benchmark::State& state) {
  state.counters["ns_per_update"] =
      benchmark::Counter(updates * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void eliminate_largest(benchmark::State& state, fp::Engine engine, bool mixed) {
  if (engine == fp::Engine::coprocessor && !fp::coprocessor_available()) {
    state.SkipWithError("no coprocessor on this host");
    return;
  }
  fp::select_engine(engine);
  std::uint16_t call_site = 0;
  for (auto _ : state) {
    state.PauseTiming();
    solver::Matrix a;
    solver::create_matrix(a, largest_n);
    fill_system(a, mixed);
    state.ResumeTiming();
    solver::eliminate(a, call_site);
    benchmark::DoNotOptimize(solver::unknown(a, 1));
  }
  count_updates(state);
}

// The same loops over the same matrix with long double intermediates and double storage, as
// a program without flag checks would run them (the 64-bit long double where the build has
// no 80-bit one), on either system.
void plain_long_double(benchmark::State& state, bool mixed) {
  const std::size_t stride = largest_n + 1;
  for (auto _ : state) {
    state.PauseTiming();
    solver::Matrix a;
    solver::create_matrix(a, largest_n);
    fill_system(a, mixed);
    double* base = static_cast<double*>(a.array.storage.get());
    state.ResumeTiming();
    for (std::size_t p = 1; p <= largest_n; ++p) {
      double* pivot_row = base + p;
      const long double pivot = pivot_row[p * stride];
      for (std::size_t j = 1; j <= stride; ++j)
        pivot_row[j * stride] = static_cast<double>(pivot_row[j * stride] / pivot);
      for (std::size_t r = 1; r <= largest_n; ++r) {
        if (r == p) continue;
        double* row = base + r;
        const long double factor = row[p * stride];
        for (std::size_t j = 1; j <= stride; ++j)
          row[j * stride] = static_cast<double>(
              row[j * stride] - static_cast<long double>(pivot_row[j * stride]) * factor);
      }
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(solver::unknown(a, 1));
  }
  count_updates(state);
}

}  // namespace

BENCHMARK_CAPTURE(eliminate_largest, coprocessor, fp::Engine::coprocessor, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(eliminate_largest, software, fp::Engine::software, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(eliminate_largest, coprocessor_mixed, fp::Engine::coprocessor, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(eliminate_largest, software_mixed, fp::Engine::software, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plain_long_double, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plain_long_double, mixed, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
