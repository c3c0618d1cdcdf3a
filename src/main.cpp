// The program's entry point: builds the host (the screen's terminal, the video memory it
// shows, the standard handles, the keys), runs start-up and the run sequence, and ends the
// process with the exit code of the ending that the exit sequence reached.
//
// --help (or -h) and --version print their text on standard output and end with 0 before
// anything else happens, the terminal untouched; every other argument is ignored.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "console/console.h"
#include "host/no_keys.h"
#include "host/standard_handles.h"
#include "host/terminal.h"
#include "host/terminal_keys.h"
#include "host/video.h"
#include "runtime/errors.h"
#include "runtime/startup.h"
#include "solver/run_sequence.h"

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

// --help, -h or --version among the arguments: the text is printed and true returned.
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

// Start-up's take-over of the screen: the terminal's raw mode and signal handling.
class TerminalTakeover final : public runtime::ScreenTakeover {
 public:
  explicit TerminalTakeover(host::Terminal& terminal) : terminal_(terminal) {}
  void take_over() override { terminal_.take_over(); }

 private:
  host::Terminal& terminal_;
};

}  // namespace

int main(int argc, char** argv) {
  if (answered_argument(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;

  // The screen's terminal: standard output if it is one, else standard input, else none
  // (then nothing is drawn and the video memory alone holds the screen).
  host::Terminal terminal;
  host::Video video(terminal);
  host::StandardHandles handles(video);
  terminal.attach(video, &handles);
  handles.set_events(&terminal);  // a wait on redirected input shows the screen first

  // Keys come from the terminal only when standard input is the terminal; otherwise the
  // typed input is read from standard input and no key is ever pressed.
  host::NoKeys no_keys;
  std::optional<host::TerminalKeys> terminal_keys;
  if (terminal.key_fd() >= 0) terminal_keys.emplace(terminal.key_fd(), terminal);
  host::KeySource& keys = terminal_keys ? static_cast<host::KeySource&>(*terminal_keys) : no_keys;

  console::Console con(video, keys, handles);
  TerminalTakeover takeover(terminal);

  int exit_code = runtime::exit_normal;
  try {
    try {
      runtime::start_up(con, environ, &takeover);
      solver::run_sequence(con);
    } catch (const runtime::RunError& error) {
      runtime::report_error(con, error);
    }
  } catch (const runtime::ProgramEnd& end) {
    exit_code = end.exit_code;
  }

  video.present();
  terminal.restore();
  handles.flush();
  return exit_code;
}
