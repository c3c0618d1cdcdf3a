// The program's entry point: builds the host (the screen's terminal, the video memory it
// shows, the standard handles, the keys), runs start-up and the run sequence, and ends the
// process with the exit code of the ending that the exit sequence reached.
#include <unistd.h>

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

// Start-up's take-over of the screen: the terminal's raw mode and signal handling.
class TerminalTakeover final : public runtime::ScreenTakeover {
 public:
  explicit TerminalTakeover(host::Terminal& terminal) : terminal_(terminal) {}
  void take_over() override { terminal_.take_over(); }

 private:
  host::Terminal& terminal_;
};

}  // namespace

int main() {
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
