// The program's entry point: builds the host (the screen's terminal, the video memory it
// shows, the standard handles, the keys), runs start-up and the run sequence, and ends the
// process with the exit code (or the signal) of the ending that the exit sequence reached.
//
// --help (or -h) and --version print their text on standard output and end with 0 before
// anything else happens, the terminal untouched; every other argument is ignored.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "errors/run_error.h"
#include "host/posix/handle_kind.h"
#include "host/posix/heap.h"
#include "host/posix/no_keys.h"
#include "host/posix/screen_refresh.h"
#include "host/posix/standard_handles.h"
#include "host/posix/terminal.h"
#include "host/posix/terminal_keys.h"
#include "host/video.h"
#include "runtime/run.h"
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

// The terminal could not be taken over (see host::Terminal::take_over).
struct TakeoverFailed {};

// Start-up's take-over of the screen: the terminal's modes and signal handling.
class TerminalTakeover final : public runtime::ScreenTakeover {
 public:
  explicit TerminalTakeover(host::Terminal& terminal) : terminal_(terminal) {}
  void take_over() override {
    if (!terminal_.take_over()) throw TakeoverFailed{};
  }

 private:
  host::Terminal& terminal_;
};

int run() {
  // The screen's terminal: standard output if it is one, else standard input, else none
  // (then nothing is drawn and the video memory alone holds the screen). Each handle's kind
  // is asked once, for both.
  const host::HandleKind input_kind = host::handle_kind(0);
  const host::HandleKind output_kind = host::handle_kind(1);
  // Each part is made after those it holds (see host/posix/screen_refresh.h): the terminal,
  // the video memory it shows, the handles, whose waits on redirected input show the screen
  // first, and the keys, whose waits write out redirected output and show the screen first.
  host::Terminal terminal(input_kind, output_kind);
  host::Video video(terminal);
  host::ScreenRefresh input_wait_refresh(terminal, video);
  host::StandardHandles handles(video, 0, 1, input_kind, output_kind);
  handles.set_events(&input_wait_refresh);
  if (terminal.lines_only()) handles.write_as_lines();
  host::ScreenRefresh key_wait_refresh(terminal, video, &handles);

  // Keys come from the terminal only when standard input is the terminal; otherwise the
  // typed input is read from standard input and no key is ever pressed.
  host::NoKeys no_keys;
  std::optional<host::TerminalKeys> terminal_keys;
  if (terminal.key_fd() >= 0) terminal_keys.emplace(terminal.key_fd(), key_wait_refresh);
  host::KeySource& keys = terminal_keys ? static_cast<host::KeySource&>(*terminal_keys) : no_keys;

  console::Console con(video, keys, handles);
  runtime::Run run(con);
  TerminalTakeover takeover(terminal);
  // A write to a closed pipe must not end the process before the terminal is given back: it
  // fails with EPIPE, and the run ends as runtime::output_failed says. Output to a file or a
  // device with no terminal in the run has no use for it.
  if (handles.sigpipe_possible()) std::signal(SIGPIPE, SIG_IGN);

  runtime::ProgramEnd end = runtime::run_program(run, environ, &takeover, solver::run_sequence);
  video.present();
  terminal.restore();
  end = runtime::write_out_at_end(run, end, handles);
  if (end.output_closed) {
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(SIGPIPE);
  }
  return end.exit_code;
}

// A start-up that cannot go on: the start-up report on standard error (standard output may
// be the very terminal that could not be taken over), and exit_failed.
int startup_failure(std::uint16_t code) {
  const std::string_view text = errors::message_text(code);
  [[maybe_unused]] ssize_t n = write(2, "\r\n", 2);
  n = write(2, text.data(), text.size());
  n = write(2, "\r\n", 2);
  return runtime::exit_failed;
}

// Too little memory for what start-up allocates (the handles' buffers, the renderer's frame):
// "Out of memory" rather than an exception, which may itself find no memory. The renderer is
// made before the terminal is changed; the exit hooks give back anything taken over.
[[noreturn]] void out_of_memory() {
  std::exit(startup_failure(errors::code::startup_out_of_memory));
}

// The heap set up before the C++ run-time takes its first block in its own static
// initialisation (a constructor of priority 101 runs before those of no priority), so that it
// grows once for the whole run.
[[gnu::constructor(101)]] void set_up_heap() { host::reserve_heap(); }

}  // namespace

int main(int argc, char** argv) {
  if (answered_argument(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  std::set_new_handler(out_of_memory);
  try {
    return run();
  } catch (const TakeoverFailed&) {
    return startup_failure(errors::code::initialization_error);
  }
}
