// Start-up, the exit sequence and the endings of the process.
#pragma once

namespace console {
struct Console;
}

namespace runtime {

// Thrown by the exit sequence once everything taken over is put back; the program's entry
// point catches it and ends the process with the exit code.
struct ProgramEnd {
  int exit_code;
};

// The solver's end statement: no error pending, exit code 0. Does not return.
[[noreturn]] void end_program(console::Console& con);

// The exit sequence shared by every ending: the "Hit any key to return to system" wait when
// an error or break is pending and both standard handles are the console, the console
// restored, then ProgramEnd thrown with the exit code.
[[noreturn]] void exit_sequence(console::Console& con, int exit_code);

}  // namespace runtime
