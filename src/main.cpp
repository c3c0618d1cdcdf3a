// The program's entry point: builds the host (the screen's terminal, the video memory it
// shows, the standard handles, the keys), runs start-up and the run sequence, and ends the
// process with the exit code (or the signal) of the ending that the exit sequence reached.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>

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

// Runs part of the program to the end of the exit sequence: a run-time error is reported,
// and a failure of redirected output anywhere in it (in a report too) ends as output_failed
// says. Gives back the ending reached.
template <typename Part>
runtime::ProgramEnd ending_of(console::Console& con, const Part& part) {
  try {
    try {
      try {
        part();
      } catch (const runtime::RunError& error) {
        runtime::report_error(con, error);
      }
    } catch (const host::OutputError& failure) {
      runtime::output_failed(con, failure.error);
    }
  } catch (const runtime::ProgramEnd& end) {
    return end;
  }
  return {runtime::exit_normal};
}

int run() {
  // The screen's terminal: standard output if it is one, else standard input, else none
  // (then nothing is drawn and the video memory alone holds the screen).
  host::Terminal terminal;
  host::Video video(terminal);
  host::StandardHandles handles(video);
  terminal.attach(video, &handles);

  // Keys come from the terminal only when standard input is the terminal; otherwise the
  // typed input is read from standard input and no key is ever pressed.
  host::NoKeys no_keys;
  std::optional<host::TerminalKeys> terminal_keys;
  if (terminal.key_fd() >= 0) terminal_keys.emplace(terminal.key_fd(), terminal);
  host::KeySource& keys = terminal_keys ? static_cast<host::KeySource&>(*terminal_keys) : no_keys;

  console::Console con(video, keys, handles);
  TerminalTakeover takeover(terminal);

  runtime::ProgramEnd end = ending_of(con, [&] {
    runtime::start_up(con, environ, &takeover);
    solver::run_sequence(con);
  });
  video.present();
  terminal.restore();
  // What redirected output still holds goes out below the restored terminal; a failure
  // here ends as one during the run does, its report then written to standard error.
  try {
    handles.flush();
  } catch (const host::OutputError& failure) {
    end = ending_of(con, [&] { runtime::output_failed(con, failure.error); });
    handles.flush();
  }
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
  const std::string_view text = runtime::message_text(code);
  [[maybe_unused]] ssize_t n = write(2, "\r\n", 2);
  n = write(2, text.data(), text.size());
  n = write(2, "\r\n", 2);
  return runtime::exit_failed;
}

// Too little memory for what start-up allocates (the video memory, the renderer's frame):
// "Out of memory" rather than an exception, which may itself find no memory. The renderer is
// made before the terminal is changed; the exit hooks give back anything taken over.
[[noreturn]] void out_of_memory() {
  std::exit(startup_failure(runtime::code::startup_out_of_memory));
}

}  // namespace

int main() {
  std::set_new_handler(out_of_memory);
  try {
    return run();
  } catch (const TakeoverFailed&) {
    return startup_failure(runtime::code::initialization_error);
  }
}
