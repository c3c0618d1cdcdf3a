// The program's entry point on Windows: builds the host (the console's screen buffer, the
// video memory it shows, the standard handles, the keys), runs start-up and the run sequence,
// and ends the process with the exit code of the ending that the exit sequence reached.
//
// --help (or -h) and --version print their text on standard output and end with 0 before
// anything else happens, the console untouched; every other argument is ignored.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>

#include "command_line.h"
#include "console/console.h"
#include "errors/run_error.h"
#include "host/video.h"
#include "host/windows/console_keys.h"
#include "host/windows/console_screen.h"
#include "host/windows/handle_type.h"
#include "host/windows/no_console_keys.h"
#include "host/windows/standard_handles.h"
#include "runtime/run.h"
#include "runtime/startup.h"
#include "solver/run_sequence.h"

namespace {

using host::windows::HandleType;

// The console could not be taken over (see host::windows::ConsoleScreen::take_over).
struct TakeoverFailed {};

// Start-up's take-over of the screen: the console's modes and control handler.
class ConsoleTakeover final : public runtime::ScreenTakeover {
 public:
  explicit ConsoleTakeover(host::windows::ConsoleScreen& screen) : screen_(screen) {}
  void take_over() override {
    if (!screen_.take_over()) throw TakeoverFailed{};
  }

 private:
  host::windows::ConsoleScreen& screen_;
};

int run() {
  // The screen: standard output if it is the console, else the console of standard input,
  // else none (then nothing is drawn and the video memory alone holds the screen). Each
  // handle's type is asked once, for both.
  void* const input = GetStdHandle(STD_INPUT_HANDLE);
  void* const output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HandleType input_type = host::windows::handle_type(input);
  const HandleType output_type = host::windows::handle_type(output);
  host::windows::ConsoleScreen screen(input, output, input_type == HandleType::console,
                                      output_type == HandleType::console);
  host::Video video(screen);
  host::windows::StandardHandles handles(video, input, output, input_type, output_type);
  screen.attach(video, &handles);
  handles.set_events(&screen);  // a wait on redirected input shows the screen first

  // Keys come from the console only when standard input is the console; otherwise the typed
  // input is read from standard input and no key is ever pressed.
  host::windows::NoConsoleKeys no_keys;
  std::optional<host::windows::ConsoleKeys> console_keys;
  if (screen.keys_read()) console_keys.emplace(screen.key_input(), screen);
  host::KeySource& keys = console_keys ? static_cast<host::KeySource&>(*console_keys) : no_keys;

  console::Console con(video, keys, handles);
  runtime::Run run(con);
  ConsoleTakeover takeover(screen);

  runtime::ProgramEnd end = runtime::run_program(run, _environ, &takeover, solver::run_sequence);
  video.present();
  screen.restore();
  // A pipe whose reader is gone ends the run quietly with the exit code given (there is no
  // signal to end with here).
  return runtime::write_out_at_end(run, end, handles).exit_code;
}

void write_error_text(std::string_view text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

// A start-up that cannot go on: the start-up report on standard error (standard output may
// be the very console that could not be taken over), and exit_failed.
int startup_failure(std::uint16_t code) {
  write_error_text("\r\n");
  write_error_text(errors::message_text(code));
  write_error_text("\r\n");
  return runtime::exit_failed;
}

// Too little memory for what start-up allocates: "Out of memory" rather than an exception,
// which may itself find no memory. The exit hook gives back anything taken over.
[[noreturn]] void out_of_memory() {
  std::exit(startup_failure(errors::code::startup_out_of_memory));
}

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
