// The output of one coefficient's dialogue on redirected standard output (written out to
// /dev/null), as a transcript run writes it 8,010 times for N = 89.
//
// handles_runs: its eight runs (the zone's blanks, "A ", the two number texts, "  =  ", "? ",
// the typed line and the line end) straight into the standard handles, through the output
// window (0) against write_through, the reference way (1).
// coefficient_prompt: the same dialogue as the program prints it, through the print items,
// the entry's question mark and the typed line with its line end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/display.h"
#include "console/print.h"
#include "console/screen.h"
#include "host/posix/standard_handles.h"
#include "host/scripted_keys.h"
#include "host/video.h"

namespace {

constexpr std::array<std::string_view, 8> runs = {"              ", "A ", " 1 ",      " 2 ",
                                                  "  =  ",          "? ", "49.62681", "\r\n"};

// Standard handles whose output goes to /dev/null.
struct NullOutput {
  NullOutput() : fd(open("/dev/null", O_RDWR)), handles(video, fd, fd) {}
  ~NullOutput() { close(fd); }
  NullOutput(const NullOutput&) = delete;
  NullOutput& operator=(const NullOutput&) = delete;

  host::NullPresenter presenter;
  host::Video video{presenter};
  int fd;
  host::StandardHandles handles;
};

void handles_runs(benchmark::State& state) {
  NullOutput out;
  const bool through = state.range(0) != 0;
  std::int64_t coefficients = 0;
  for (auto _ : state) {
    for (const std::string_view run : runs) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(run.data());
      if (through)
        out.handles.write_through(bytes, run.size());
      else
        out.handles.write(bytes, run.size());
    }
    ++coefficients;
  }
  state.SetItemsProcessed(coefficients);
}
BENCHMARK(handles_runs)->Arg(0)->Arg(1);

void coefficient_prompt(benchmark::State& state) {
  NullOutput out;
  host::ScriptedKeys keys;
  console::Console con{out.video, keys, out.handles};
  console::console_start(con);
  constexpr std::string_view typed = "49.62681";
  constexpr std::array<std::uint8_t, 2> question_mark = {'?', ' '};
  std::int64_t coefficients = 0;
  for (auto _ : state) {
    using console::Separator;
    console::print_string_item(con, "", Separator::comma);
    console::print_string_item(con, "A ", Separator::semicolon);
    console::print_number_item(con, 1.0f, Separator::semicolon);
    console::print_number_item(con, std::int16_t{2}, Separator::semicolon);
    console::print_string_item(con, "  =  ", Separator::semicolon);
    console::put_chars_without_line_codes(con, question_mark.data(), question_mark.size());
    console::put_chars_and_line_end(con, reinterpret_cast<const std::uint8_t*>(typed.data()),
                                    typed.size());
    ++coefficients;
  }
  state.SetItemsProcessed(coefficients);
}
BENCHMARK(coefficient_prompt);

}  // namespace

BENCHMARK_MAIN();
