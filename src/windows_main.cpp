// The program's entry point on Windows: reads the command line, builds the host (the console's
// screen buffer, the video memory it shows, the standard handles, the keys), runs start-up and
// the run sequence, and ends the process with the exit code of the ending that the exit
// sequence reached (a run whose output pipe lost its reader ends with that code too, quietly:
// there is no signal to end with here).
//
// --help (or -h) and --version print their text on standard output and end with 0 before
// anything else happens, the console untouched; a FILE operand becomes standard input, as
// `< FILE` would make it; a usage error ends with 2 (see command_line.h).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "command_line.h"
#include "console/console.h"
#include "errors/run_error.h"
#include "host/video.h"
#include "host/windows/console_keys.h"
#include "host/windows/console_screen.h"
#include "host/windows/handle_type.h"
#include "host/windows/no_console_keys.h"
#include "host/windows/screen_refresh.h"
#include "host/windows/standard_handles.h"
#include "runtime/reports.h"
#include "runtime/run.h"
#include "runtime/startup.h"
#include "solver/run_sequence.h"

namespace {

using host::windows::HandleType;

void write_error_text(std::string_view text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

// A line on standard error: "mtxsolve: " and the text.
void tell(std::string_view first, std::string_view second = {}) {
  std::string line = "mtxsolve: ";
  line += first;
  line += second;
  line += '\n';
  write_error_text(line);
}

// The text of --help or --version on standard output; a failure to write it is reported on
// standard error, except a pipe whose reader is gone, which ends quietly.
int answer(std::string_view text) {
  const std::optional<host::OutputFailure> failure =
      host::windows::write_all(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), text.size());
  if (!failure) return 0;
  if (*failure != host::OutputFailure::reader_gone)
    tell(errors::message_text(runtime::output_error_code(*failure)));
  return runtime::exit_failed;
}

std::uint16_t open_error_code(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return errors::code::file_not_found;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return errors::code::path_not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return errors::code::permission_denied;
    case ERROR_TOO_MANY_OPEN_FILES: return errors::code::too_many_files;
    default: return errors::code::device_io_error;
  }
}

// The FILE operand opened for reading and made standard input; false (with the reason on
// standard error) when it cannot be opened.
bool open_as_standard_input(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    tell(path, std::string(": ").append(errors::message_text(open_error_code(GetLastError()))));
    return false;
  }
  SetStdHandle(STD_INPUT_HANDLE, file);
  return true;
}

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
  // Each part is made after those it holds (see host/windows/screen_refresh.h): the screen,
  // the video memory it shows, the handles, whose waits on redirected input show the screen
  // first, and the keys, whose waits write out redirected output and show the screen first.
  host::windows::ConsoleScreen screen(input, output, input_type == HandleType::console,
                                      output_type == HandleType::console);
  host::Video video(screen);
  host::windows::ScreenRefresh input_wait_refresh(screen, video);
  host::windows::StandardHandles handles(video, input, output, input_type, output_type);
  handles.set_events(&input_wait_refresh);
  host::windows::ScreenRefresh key_wait_refresh(screen, video, &handles);

  // Keys come from the console only when standard input is the console; otherwise the typed
  // input is read from standard input and no key is ever pressed.
  host::windows::NoConsoleKeys no_keys;
  std::optional<host::windows::ConsoleKeys> console_keys;
  if (screen.keys_read()) console_keys.emplace(screen.key_input(), key_wait_refresh);
  host::KeySource& keys = console_keys ? static_cast<host::KeySource&>(*console_keys) : no_keys;

  console::Console con(video, keys, handles);
  runtime::Run run(con);
  ConsoleTakeover takeover(screen);

  runtime::ProgramEnd end = runtime::run_program(run, _environ, &takeover, solver::run_sequence);
  video.present();
  screen.restore();
  return runtime::write_out_at_end(run, end, handles).exit_code;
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
  const command_line::Request request = command_line::parse(argc, argv);
  switch (request.action) {
    case command_line::Request::Action::answer: return answer(request.answer);
    case command_line::Request::Action::usage_error:
      tell(request.error);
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
