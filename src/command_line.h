// The command line, read the same way by every entry point: --help (-h) and --version,
// at most one FILE operand that is read as standard input would be (`-` is standard input
// itself), `--` ending the options. Anything else is a usage error: a one-line text on
// standard error and exit status 2. The dialogue itself reads no arguments.
#pragma once

#include <string>
#include <string_view>

namespace command_line {

inline constexpr int usage_status = 2;

struct Request {
  enum class Action { run, answer, usage_error };
  Action action = Action::run;
  // run: the FILE operand, or null for standard input.
  const char* input_path = nullptr;
  // answer: the text of --help or --version, for standard output.
  std::string_view answer;
  // usage_error: what is wrong, for standard error after "mtxsolve: " (no line end).
  std::string error;
};

// Reads argv[1] .. argv[argc - 1]. --help and --version answer whatever else is there.
Request parse(int argc, const char* const* argv);

}  // namespace command_line
