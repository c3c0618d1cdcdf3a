// A pasted line of 255 characters and Enter through the line editor on the in-memory host.
// All keys are already waiting, so the characters are applied in groups of 16: the counter
// "redraws" is the number of redraws per line (16 groups and the one of Enter). And lines of
// redirected input with both handles redirected, by the editor's short way and by its key
// path.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/console_host.h"
#include "console/line_entry.h"
#include "host/memory_handles.h"
#include "host/scripted_keys.h"

namespace {

void pasted_line(benchmark::State& state) {
  test::ConsoleHost host;
  host::ScriptedKeys& keys = host.keys;
  console::Console& con = host.con;
  console::console_start(con);
  std::uint8_t line[console::line_limit + 1];
  std::uint64_t redraws = 0;
  std::int64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < console::line_limit; ++i)
      keys.push(static_cast<std::uint16_t>('0' + i % 10));
    keys.push(0x1C0D);
    con.screen.print_row = 1;
    con.screen.print_column = 1;
    const std::uint64_t before = con.line_entry.redraws;
    state.ResumeTiming();
    const std::size_t length = console::edit_line(con, line);
    benchmark::DoNotOptimize(length);
    redraws += con.line_entry.redraws - before;
    ++lines;
  }
  state.counters["redraws"] = static_cast<double>(redraws) / static_cast<double>(lines);
  state.SetItemsProcessed(lines * static_cast<std::int64_t>(console::line_limit));
}
BENCHMARK(pasted_line);

// Typed coefficients from redirected input with standard output redirected too, as a
// transcript run reads them: the editor's short way (0) against its key path (1).
void redirected_lines(benchmark::State& state) {
  test::ConsoleHost host({.input_console = false, .output_console = false});
  host::MemoryHandles& handles = host.handles;
  console::Console& con = host.con;
  console::console_start(con);
  con.keyboard.input_is_console = false;
  std::string input;
  for (int i = 0; i < 1000; ++i) input += i % 3 == 0 ? "-0.123456\n" : "49.62681\n";
  handles.input = input;
  std::uint8_t line[console::line_limit + 1];
  const bool by_keys = state.range(0) != 0;
  std::int64_t lines = 0;
  for (auto _ : state) {
    if (handles.input_offset == handles.input.size()) {
      state.PauseTiming();
      handles.input_offset = 0;
      handles.output.clear();
      state.ResumeTiming();
    }
    const std::size_t length =
        by_keys ? console::detail::edit_line_key_by_key(con, line) : console::edit_line(con, line);
    benchmark::DoNotOptimize(length);
    ++lines;
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(redirected_lines)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
