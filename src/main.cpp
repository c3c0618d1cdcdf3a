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
#include <new>
#include <optional>
#include <string_view>

#include "command_line.h"
#include "console/console.h"
#include "errors/run_error.h"
#include "host/posix/handle_kind.h"
#include "host/posix/heap.h"
#include "host/posix/no_keys.h"
#include "host/posix/standard_handles.h"
#include "host/posix/terminal.h"
#include "host/posix/terminal_keys.h"
#include "host/video.h"
#include "runtime/run.h"
#include "runtime/startup.h"
#include "solver/run_sequence.h"

namespace {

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
  host::Terminal terminal(input_kind, output_kind);
  host::Video video(terminal);
  host::StandardHandles handles(video, 0, 1, input_kind, output_kind);
  terminal.attach(video, &handles);
  handles.set_events(&terminal);  // a wait on redirected input shows the screen first

  // Keys come from the terminal only when standard input is the terminal; otherwise the
  // typed input is read from standard input and no key is ever pressed.
  host::NoKeys no_keys;
  std::optional<host::TerminalKeys> terminal_keys;
  if (terminal.key_fd() >= 0) terminal_keys.emplace(terminal.key_fd(), terminal);
  host::KeySource& keys = terminal_keys ? static_cast<host::KeySource&>(*terminal_keys) : no_keys;

  console::Console con(video, keys, handles);
  runtime::Run run(con);
  TerminalTakeover takeover(terminal);

  runtime::ProgramEnd end = runtime::run_program(run, environ, &takeover, solver::run_sequence);
  video.present();
  terminal.restore();
  end = runtime::write_out_at_end(run, end, handles);
  if (end.signal != 0) {
    std::signal(end.signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, end.signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(end.signal);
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
