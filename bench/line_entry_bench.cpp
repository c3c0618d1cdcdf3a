// A pasted line of 255 characters and Enter through the line editor on the in-memory host.
// All keys are already waiting, so the characters are applied in groups of 16: the counter
// "redraws" is the number of redraws per line (16 groups and the one of Enter).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "console/console.h"
#include "console/line_entry.h"
#include "host/memory_handles.h"
#include "host/scripted_keys.h"
#include "host/video.h"

namespace {

void pasted_line(benchmark::State& state) {
  host::NullPresenter presenter;
  host::Video video(presenter);
  host::ScriptedKeys keys;
  host::MemoryHandles handles(video, true, true);
  console::Console con(video, keys, handles);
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

}  // namespace

BENCHMARK_MAIN();
