#include "command_line.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* usage_text =
    "Usage: mtxsolve [--help | --version]\n"
    "\n"
    "Solves N linear equations in N unknowns by Gauss-Jordan elimination, in the blue\n"
    "80x25 text screen of a classic PC program.\n"
    "\n"
    "Interactively, on a terminal: type N (0 to 89), then every coefficient of the\n"
    "augmented matrix, row by row with the right-hand side last, each ended by Enter;\n"
    "read off X1 ... XN and press any key.\n"
    "\n"
    "As a filter:  mtxsolve < system.txt > result.txt\n"
    "The input holds one value per line: N, then the N rows of N + 1 values (line ends\n"
    "LF, CR or CR LF; the last line needs its line end too). The output is the dialogue\n"
    "as text with CR LF line ends.\n"
    "\n"
    "Environment: NO87 set selects the software floating point (same results); its\n"
    "value, if not blank, is printed first. NO_COLOR set draws without colours;\n"
    "TERM=dumb runs the dialogue as plain lines.\n"
    "\n"
    "  -h, --help   show this text and exit\n"
    "  --version    show the name and version and exit\n"
    "\n"
    "More in the manual page: man mtxsolve (mtxsolve.1 in the sources).\n";

}  // namespace

bool answered_argument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage_text, stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("mtxsolve " MTXSOLVE_VERSION "\n", stdout);
      return true;
    }
  }
  return false;
}
