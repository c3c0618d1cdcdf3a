#include "host/windows/standard_handles.h"

#include <windows.h>

#include <span>

namespace host::windows {

OutputFailure output_failure(unsigned long error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return OutputFailure::disk_full;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: return OutputFailure::reader_gone;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return OutputFailure::permission_denied;
    default: return OutputFailure::device_error;
  }
}

std::optional<OutputFailure> write_all(void* handle, const void* bytes, std::size_t count) {
  const auto* next = static_cast<const std::uint8_t*>(bytes);
  while (count > 0) {
    DWORD n = 0;
    if (!WriteFile(handle, next, static_cast<DWORD>(count), &n, nullptr))
      return output_failure(GetLastError());
    if (n == 0) return OutputFailure::disk_full;  // nothing written: the device is full
    next += n;
    count -= n;
  }
  return std::nullopt;
}

StandardHandles::StandardHandles(Video& video, void* input, void* output, HandleType input_type,
                                 HandleType output_type)
    : BufferedHandles(video, output_type == HandleType::console),
      input_handle_(input),
      output_handle_(output),
      input_type_(input_type) {}

StandardHandles::~StandardHandles() {
  write_out();
  const std::size_t unused = input_ahead().size();
  if (input_type_ == HandleType::file && unused > 0) {
    LARGE_INTEGER back{};
    back.QuadPart = -static_cast<LONGLONG>(unused);
    SetFilePointerEx(input_handle_, back, nullptr, FILE_CURRENT);
  }
}

bool StandardHandles::read_would_block() const {
  if (input_type_ == HandleType::file) return false;
  // Anything but a disk file may keep the reader waiting unless it shows bytes to read (a pipe
  // that cannot be looked into, its writer gone or not a pipe of Windows' own, is read as
  // one that may).
  DWORD available = 0;
  return !PeekNamedPipe(input_handle_, nullptr, 0, nullptr, &available, nullptr) || available == 0;
}

std::ptrdiff_t StandardHandles::read_input(std::uint8_t* to, std::size_t room) {
  // A producer at the other end of a pipe, or a person, sees each prompt before its answer.
  if (read_would_block()) {
    flush();
    if (events_ != nullptr) events_->before_block();
  }
  DWORD n = 0;
  if (!ReadFile(input_handle_, to, static_cast<DWORD>(room), &n, nullptr) &&
      GetLastError() != ERROR_BROKEN_PIPE && GetLastError() != ERROR_HANDLE_EOF)
    return -1;
  return n;
}

void StandardHandles::flush() {
  const std::optional<OutputFailure> failure = write_out();
  if (!failure || output_failed_) return;
  output_failed_ = true;
  output_handle_ = GetStdHandle(STD_ERROR_HANDLE);
  throw OutputError{*failure};
}

std::optional<OutputFailure> StandardHandles::write_out() {
  const std::span<const std::uint8_t> gathered = gathered_output();
  const std::optional<OutputFailure> failure =
      write_all(output_handle_, gathered.data(), gathered.size());
  empty_output();
  return failure;
}

}  // namespace host::windows
