// What the command line's answers write on a system with POSIX descriptors (the native
// program, and the web build's redirected runs, whose run-time offers them): --help and
// --version on standard output, and the one-line messages on standard error, in the
// system's own texts.
#pragma once

#include <string_view>

#include "runtime/run.h"

namespace command_line {

// --help or --version: the text on standard output. How the process is to end: 0; a write
// that fails, told on standard error, 1; a pipe whose reader is gone, as such an ending
// (ProgramEnd::output_closed).
runtime::ProgramEnd answer(std::string_view text);

// A line on standard error: "mtxsolve: ", the parts, a line end.
void tell(std::string_view first, std::string_view second = {});

// A FILE operand that could not be opened (error: the error number of the open), told on
// standard error: "mtxsolve: FILE: File not found".
void tell_open_failure(std::string_view path, int error);

}  // namespace command_line
