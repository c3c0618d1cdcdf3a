// The program's entry point for the runs on the web host whose standard input and output are
// both redirected: the command line under Node (`node mtxsolve.js < in > out`) and the page's
// file run. Nothing is drawn and no key is ever pressed: the typed input is read from standard
// input, which the script reads synchronously (a file's bytes, or the process's descriptor),
// so the program never has to be suspended and is built without the means to be (see
// cmake/web.cmake); the screen's program of the page is the other build.
//
// The command line is read as the native program reads it (command_line.h). The script sets
// up standard input and output before the run (page_calls.js) and ends the process as the
// run says.
#include <emscripten.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "command_line.h"
#include "command_line_posix.h"
#include "console/console.h"
#include "host/posix/handle_kind.h"
#include "host/posix/no_keys.h"
#include "host/posix/standard_handles.h"
#include "host/video.h"
#include "host/web/page_calls.h"
#include "runtime/run.h"
#include "solver/run_sequence.h"

namespace {

// The run itself, both handles redirected.
runtime::ProgramEnd run() {
  host::NullPresenter nothing_shown;
  host::Video video(nothing_shown);
  const bool input_is_file = mtx_redirect_input_is_file() != 0;
  host::StandardHandles handles(video, 0, 1,
                                input_is_file ? host::HandleKind::file : host::HandleKind::pipe,
                                host::handle_kind(1));
  // A read from a pipe or a terminal may wait for its answer, and the script cannot tell
  // beforehand: each prompt goes out before its answer is read.
  if (!input_is_file) handles.write_out_before_every_read();
  host::NoKeys no_keys;
  console::Console con(video, no_keys, handles);
  runtime::Run run(con);
  const runtime::ProgramEnd end = runtime::run_program(run, environ, nullptr, solver::run_sequence);
  return runtime::write_out_at_end(run, end, handles);
}

}  // namespace

extern "C" {

// Runs the program once with the arguments given (argument_count texts, each ended by a NUL,
// one after the other; the program's name not among them). Returns the exit code, or -1 where
// the reader of standard output went away: the process is to end as by SIGPIPE.
EMSCRIPTEN_KEEPALIVE int mtx_run(int argument_count, const char* arguments) {
  std::vector<const char*> argv{"mtxsolve"};
  for (int i = 0; i < argument_count; ++i) {
    argv.push_back(arguments);
    arguments += std::string_view(arguments).size() + 1;
  }
  const command_line::Request request =
      command_line::parse(static_cast<int>(argv.size()), argv.data());
  runtime::ProgramEnd end{runtime::exit_normal};
  using Action = command_line::Request::Action;
  switch (request.action) {
    case Action::answer: end = command_line::answer(request.answer); break;
    case Action::usage_error: command_line::tell(request.error); return command_line::usage_status;
    case Action::run:
      if (request.input_path != nullptr) {
        const int error = mtx_redirect_open_input(request.input_path);
        if (error != 0) {
          command_line::tell_open_failure(request.input_path, error);
          return runtime::exit_failed;
        }
      }
      end = run();
      break;
  }
  return end.output_closed ? -1 : end.exit_code;
}

}  // extern "C"
