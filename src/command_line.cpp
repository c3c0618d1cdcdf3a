/*
 * Reads the arguments in one pass from left to right into a Request, which starts out as a plain
 * run on standard input. An answer option returns from inside the loop, while mistakes are only
 * remembered and turned into a usage error after it. That is why a --help that comes after a bad
 * option still wins.
 */
#include "command_line.h"

namespace command_line {

namespace {

constexpr std::string_view synopsis = "mtxsolve [--help | --version] [FILE]";

constexpr std::string_view usage =
    "Usage: mtxsolve [--help | --version] [FILE]\n"
    "\n"
    "Solves N linear equations in N unknowns by Gauss-Jordan elimination, in the\n"
    "blue 80x25 text screen of a classic PC program.\n"
    "\n"
    "Interactively, on a terminal: type N (0 to 89), then every coefficient of the\n"
    "augmented matrix, row by row with the right-hand side last, each ended by\n"
    "Enter; read off X1 ... XN and press any key.\n"
    "\n"
    "As a filter:  mtxsolve < system.txt > result.txt   (or: mtxsolve system.txt)\n"
    "The input holds one value per line: N, then the N rows of N + 1 values (line\n"
    "ends LF, CR or CR LF; the last line needs its line end too). The output is the\n"
    "dialogue as text with CR LF line ends. FILE is read as standard input would\n"
    "be; - is standard input itself, and -- ends the options.\n"
    "\n"
    "Environment: NO87 set selects the software floating point (same results); its\n"
    "value, if not blank, is printed first. NO_COLOR set draws without colours;\n"
    "TERM=dumb runs the dialogue as plain lines.\n"
    "\n"
    "  -h, --help   show this text and exit\n"
    "  --version    show the name and version and exit\n"
    "\n"
    "More in the manual page: man mtxsolve (mtxsolve.1 in the sources).\n";

constexpr std::string_view version = "mtxsolve " MTXSOLVE_VERSION "\n";

// Builds the whole message in one string, for example: unknown option '-x' (usage: mtxsolve
// [--help | --version] [FILE]).
Request usage_error(std::string_view what, std::string_view argument) {
  Request request;
  request.action = Request::Action::usage_error;
  request.error = what;
  request.error += " '";
  request.error += argument;
  request.error += "' (usage: ";
  request.error += synopsis;
  request.error += ')';
  return request;
}

}  // namespace

Request parse(int argc, const char* const* argv) {
  Request request;
  bool options_ended = false;
  bool have_operand = false;
  std::string_view extra_operand;
  std::string_view unknown_option;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // The size test lets a lone "-" through as an operand and keeps front() off an empty argument.
    // After "--" even "-h" is a FILE name.
    if (!options_ended && argument.size() > 1 && argument.front() == '-') {
      if (argument == "--") {
        options_ended = true;
      } else if (argument == "--help" || argument == "-h") {
        request.action = Request::Action::answer;
        request.answer = usage;
        return request;
      } else if (argument == "--version") {
        request.action = Request::Action::answer;
        request.answer = version;
        return request;
      } else if (unknown_option.empty()) {
        unknown_option = argument;
      }
      continue;
    }
    if (!have_operand) {
      have_operand = true;
      // "-" leaves the path null but still counts as the operand, so a FILE after it is one too
      // many. The path is argv's own pointer, not a copy, so argv must outlive the Request.
      if (argument != "-") request.input_path = argv[i];
    } else if (extra_operand.empty()) {
      extra_operand = argument;
    }
  }
  // --help and --version answer even beside a mistake; otherwise the first mistake is told.
  if (!unknown_option.empty()) return usage_error("unknown option", unknown_option);
  if (!extra_operand.empty()) return usage_error("one FILE at most, not also", extra_operand);
  return request;
}

}  // namespace command_line
