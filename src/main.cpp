// The program's entry point: reads the command line, builds the host (the screen's terminal,
// the video memory it shows, the standard handles, the keys), runs start-up and the run
// sequence, and ends the process with the exit code (or the signal) of the ending that the
// exit sequence reached.
//
// --help (or -h) and --version print their text on standard output and end with 0 before
// anything else happens, the terminal untouched; a FILE operand becomes standard input, as
// `< FILE` would make it; a usage error ends with 2 (see command_line.h).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>

#include "command_line.h"
#include "command_line_posix.h"
#include "console/console.h"
#include "errors/run_error.h"
#include "host/posix/handle_kind.h"
#include "host/posix/heap.h"
#include "host/posix/locale_charset.h"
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

// The FILE operand opened as standard input, as the shell's `< FILE` does; false (and the
// message told) when it cannot be opened.
bool open_as_standard_input(const char* path) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) {
    command_line::tell_open_failure(path, errno);
    return false;
  }
  if (fd != 0) {
    const bool moved = dup2(fd, 0) == 0;
    close(fd);
    if (!moved) {
      command_line::tell_open_failure(path, EIO);
      return false;
    }
  }
  return true;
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

// Ends the process as end says: returns its exit code, or, where the reader of standard
// output went away, ends it by SIGPIPE.
int finish(runtime::ProgramEnd end) {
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
  if (terminal.lines_only()) handles.write_as_lines(host::LocaleCharset::from_environment());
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
  return finish(runtime::write_out_at_end(run, end, handles));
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
  const command_line::Request request = command_line::parse(argc, argv);
  switch (request.action) {
    case command_line::Request::Action::answer: return finish(command_line::answer(request.answer));
    case command_line::Request::Action::usage_error:
      command_line::tell(request.error);
      return command_line::usage_status;
    case command_line::Request::Action::run: break;
  }
  if (request.input_path != nullptr && !open_as_standard_input(request.input_path))
    return runtime::exit_failed;
  std::set_new_handler(out_of_memory);
  try {
    return run();
  } catch (const TakeoverFailed&) {
    return startup_failure(errors::code::initialization_error);
  }
}
