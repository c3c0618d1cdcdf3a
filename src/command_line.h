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

}  // namespace command_line
