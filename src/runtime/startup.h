// Start-up, the exit sequence and the endings of the process.
#pragma once

#include "runtime/run.h"

namespace console {
struct Console;
}

namespace runtime {

// The host's part of taking over the screen and the keyboard: the terminal's modes and
// signal handling. Start-up calls it once, just before the console adopts the screen;
// everything it changes is put back by whoever implements it, on every ending. When the
// take-over cannot be done it throws, changing nothing, and the program's entry point ends
// the process with a start-up report on standard error.
class ScreenTakeover {
 public:
  virtual ~ScreenTakeover() = default;
  virtual void take_over() = 0;
};

// The start-up, in its order, up to the point where the run sequence begins:
//   - floating point: an environment entry named exactly NO87 (case-sensitive, "=" included,
//     at the start of the entry) selects the software engine, even with an empty value; the
//     value with its leading spaces skipped, if anything is left, is written with CR LF to
//     standard output before anything else. Without it the coprocessor engine where the host
//     has one. The exception flags start clear;
//   - keyboard services extended;
//   - the screen's terminal taken over (takeover may be null: no terminal) and the screen
//     found adopted (console_start);
//   - the console-handle flags from the standard handles;
//   - the exception flags cleared again.
// environment: a null-terminated list of "NAME=value" entries (environ), or null.
// Start-up has no failing step on this host.
void start_up(console::Console& con, const char* const* environment, ScreenTakeover* takeover);

// The solver's end statement: no error pending, exit code 0.
ProgramEnd end_program(Run& run);

// The exit sequence shared by every ending. Unless a start-up error is pending: when an error
// or break is pending (not a fatal error) and both standard handles are the console, CR LF,
// "Hit any key to return to system", a short pause, typed-ahead keys discarded, one key
// awaited without echo, CR LF; then the screen restored (console_exit). Gives back the exit
// code.
ProgramEnd exit_sequence(Run& run, int exit_code);

}  // namespace runtime
