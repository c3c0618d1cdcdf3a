// The command line, read the same way by every entry point: --help (-h) and --version,
// at most one FILE operand that is read as standard input would be (`-` is standard input
// itself), `--` ending the options. Anything else is a usage error: a one-line text on
// standard error and exit status 2. The dialogue itself reads no arguments.
#pragma once

#include <string>
#include <string_view>

#include "runtime/run.h"

namespace command_line {

inline constexpr int usage_status = 2;

struct Request {
  enum class Action { run, help, version, usage_error };
  Action action = Action::run;
  // run: the FILE operand, or null for standard input.
  const char* input_path = nullptr;
  // usage_error: the line for standard error, its line end included.
  std::string error_line;
};

// Reads argv[1] .. argv[argc - 1]. --help and --version answer whatever else is there.
Request parse(int argc, const char* const* argv);

// The texts that --help and --version print on standard output.
std::string_view usage_text();
std::string_view version_text();

// --help or --version: the text on standard output. How the process is to end: 0; a write
// that fails, told on standard error, 1; a pipe whose reader is gone, as such an ending
// (ProgramEnd::output_closed).
runtime::ProgramEnd answer(std::string_view text);

// A line on standard error: "mtxsolve: ", the parts, a line end.
void tell(std::string_view first, std::string_view second = {});

// A FILE operand that could not be opened (error: the error number of the open), told on
// standard error in the system's own texts: "mtxsolve: FILE: File not found".
void tell_open_failure(std::string_view path, int error);

}  // namespace command_line
