// A run of the program, from start-up to the end of the exit sequence: the state it owns (the
// pending error and the point of failure) and the one function that runs it on any host.
#pragma once

#include <cstdint>

namespace console {
struct Console;
}
namespace host {
class Handles;
}

namespace runtime {

// Exit codes of the process.
inline constexpr int exit_normal = 0;
inline constexpr int exit_fatal = 255;
// Standard output could not be written, or the start-up could not take the terminal over or
// allocate what it needs: the report is on standard error.
inline constexpr int exit_failed = 1;

// How the process is to end, as the exit sequence leaves it once everything taken over is
// put back: with the exit code, or, when output_closed is set (the reader of standard output
// went away), as a program whose output pipe closes ends on the host (by SIGPIPE on a POSIX
// system).
struct ProgramEnd {
  int exit_code;
  bool output_closed = false;
};

// Where the dialogue stands, as the run sequence records it for a host that tells the user
// what is asked (the page's hint line) or where the answer begins (the page's file run):
// the step it is in and, while it reads a coefficient, the coefficient's row and column in
// the augmented matrix, from 1.
enum class DialogueStep : std::uint8_t {
  start,         // setting up the screen, the title and the explanation
  entry_of_n,    // reading N
  coefficients,  // reading the coefficients
  results,       // the screen cleared: the results or the zero-diagonal message
  key_wait,      // the closing prompt and the wait for a key
};
struct Dialogue {
  DialogueStep step = DialogueStep::start;
  std::int16_t row = 0;
  std::int16_t column = 0;
};

// The run: the console it works on, the error or break pending for the exit sequence (0:
// none), the point of failure, the offset of the solver's call site that is current,
// named like a return address so that the same failure always reports the same address,
// and where the dialogue stands.
struct Run {
  explicit Run(console::Console& con_) : con(con_) {}
  console::Console& con;
  std::uint16_t pending_error = 0;
  std::uint16_t call_site = 0;
  Dialogue dialogue;
};

class ScreenTakeover;

// Runs the program: start-up (see start_up), then the run sequence, then the ending it
// reached, and gives back how the process is to end. The normal end (the run sequence
// returns) runs end_program; a run-time error that reaches this level is reported
// (report_error), a user break during line entry ends as user_break, and a failure of
// redirected output anywhere in these (in a report too) ends as output_failed says. A
// take-over that fails leaves by its exception, the run not begun.
ProgramEnd run_program(Run& run, const char* const* environment, ScreenTakeover* takeover,
                       void (*run_sequence)(Run&));

// What redirected output still holds goes out at the very end (on a terminal, after the host
// has given it back, so that the text lands below it; a terminal written as lines gets its
// last line ended, see StandardHandles::finish); a failure there ends as one during the
// run does, its report then written to standard error. Gives back how the process is to end.
ProgramEnd write_out_at_end(Run& run, ProgramEnd end, host::Handles& handles);

}  // namespace runtime
