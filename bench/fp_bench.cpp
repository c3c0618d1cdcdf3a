// Speed of the extended operations that the elimination runs, on each engine: multiply,
// divide, and the multiply-subtract-store of one matrix update,
// A(r, j) = A(r, j) - A(p, j) x factor, rounded to double once when stored.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>

#include "fp/extended.h"

namespace {

constexpr std::size_t count = 1024;  // operands cycled through, so no result is constant

struct Operands {
  std::array<double, count> row;
  std::array<double, count> pivot_row;
  std::array<fp::Extended, count> a;
  std::array<fp::Extended, count> b;
};

// Doubles of mixed magnitude and sign, as typed coefficients are; the engine converts them.
const Operands& operands() {
  static const Operands made = [] {
    Operands o{};
    std::mt19937_64 random(0x1332);
    std::uniform_int_distribution<std::int64_t> mantissa(-999999, 999999);
    std::uniform_int_distribution<int> scale(0, 6);
    fp::select_engine(fp::Engine::software);
    for (std::size_t i = 0; i < count; ++i) {
      auto value = [&] {
        fp::Extended v = fp::from_int64(mantissa(random) | 1);
        for (int k = scale(random); k > 0; --k) v = fp::divide(v, fp::from_int16(10));
        return v;
      };
      o.a[i] = value();
      o.b[i] = value();
      o.row[i] = fp::to_double(value());
      o.pivot_row[i] = fp::to_double(value());
    }
    return o;
  }();
  return made;
}

bool choose(benchmark::State& state) {
  const auto engine = state.range(0) == 0 ? fp::Engine::software : fp::Engine::coprocessor;
  if (engine == fp::Engine::coprocessor && !fp::coprocessor_available()) {
    state.SkipWithError("no coprocessor on this host");
    return false;
  }
  operands();
  fp::select_engine(engine);
  state.SetLabel(engine == fp::Engine::software ? "software" : "coprocessor");
  return true;
}

void multiply(benchmark::State& state) {
  if (!choose(state)) return;
  const Operands& o = operands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fp::multiply(o.a[i], o.b[i]));
    i = (i + 1) % count;
  }
  state.SetItemsProcessed(state.iterations());
}

void divide(benchmark::State& state) {
  if (!choose(state)) return;
  const Operands& o = operands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fp::divide(o.a[i], o.b[i]));
    i = (i + 1) % count;
  }
  state.SetItemsProcessed(state.iterations());
}

// One update of the elimination: two loads from double, the product, the difference and
// the store, with the flags examined as the solver's wait does.
void multiply_subtract_store(benchmark::State& state) {
  if (!choose(state)) return;
  const Operands& o = operands();
  const fp::Extended factor = fp::from_double(o.row[7]);
  std::size_t i = 0;
  for (auto _ : state) {
    const fp::Extended product = fp::multiply(fp::from_double(o.pivot_row[i]), factor);
    const double stored = fp::to_double(fp::subtract(fp::from_double(o.row[i]), product));
    benchmark::DoNotOptimize(stored);
    benchmark::DoNotOptimize(fp::flags());
    i = (i + 1) % count;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(multiply)->ArgName("coprocessor")->Arg(0)->Arg(1);
BENCHMARK(divide)->ArgName("coprocessor")->Arg(0)->Arg(1);
BENCHMARK(multiply_subtract_store)->ArgName("coprocessor")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
