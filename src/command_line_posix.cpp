/*
 * Writes the command line's answers through buffered standard output and its messages straight to
 * descriptor 2. Failures of either kind are turned into the run-time error texts and go out
 * through tell.
 */
#include "command_line_posix.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "errors/run_error.h"
#include "host/posix/standard_handles.h"
#include "runtime/reports.h"

namespace command_line {

namespace {

// The message for a FILE operand that cannot be opened.
std::uint16_t open_error_code(int error) {
  // Several error numbers share one message; those not listed become a device error.
  switch (error) {
    case ENOENT: return errors::code::file_not_found;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return errors::code::path_not_found;
    case EACCES:
    case EPERM: return errors::code::permission_denied;
    case EMFILE:
    case ENFILE: return errors::code::too_many_files;
    default: return errors::code::device_io_error;
  }
}

}  // namespace

runtime::ProgramEnd answer(std::string_view text) {
  // The flush is part of the test because buffered text may fail only when it is really written.
  // errno is read right after, before another call can change it.
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return {runtime::exit_normal};
  const host::OutputFailure failure = host::output_failure(errno);
  if (failure == host::OutputFailure::reader_gone) return {runtime::exit_failed, true};
  tell(errors::message_text(runtime::output_error_code(failure)));
  return {runtime::exit_failed};
}

void tell(std::string_view first, std::string_view second) {
  std::string line = "mtxsolve: ";
  line += first;
  line += second;
  line += '\n';
  // The line goes out in one write, and a failure is ignored because there is nowhere left to
  // report it.
  [[maybe_unused]] const ssize_t n = write(2, line.data(), line.size());
}

void tell_open_failure(std::string_view path, int error) {
  tell(path, std::string(": ").append(errors::message_text(open_error_code(error))));
}

}  // namespace command_line
