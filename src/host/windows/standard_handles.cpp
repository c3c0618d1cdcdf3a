#include "host/windows/standard_handles.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "host/byte_order_mark.h"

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

StandardHandles::StandardHandles(Video& video, void* input, void* output, HandleType input_type,
                                 HandleType output_type)
    : video_(video),
      input_handle_(input),
      output_handle_(output),
      input_type_(input_type),
      output_type_(output_type) {
  set_output_size(0);
}

StandardHandles::~StandardHandles() {
  write_out();
  if (input_type_ == HandleType::file && input_end_ > input_next_) {
    LARGE_INTEGER back{};
    back.QuadPart = -static_cast<LONGLONG>(input_end_ - input_next_);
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

int StandardHandles::read_block() {
  // As on every host: the first read writes the gathered output out (an output that takes
  // nothing fails at the first prompt), and so does every read that would block, so that a
  // producer at the other end of a pipe, or a person, sees each prompt before its answer.
  if (!input_started_) flush();
  for (;;) {
    if (read_would_block()) {
      flush();
      if (events_ != nullptr) events_->before_block();
    }
    const std::size_t held = input_started_ ? 0 : input_end_;
    DWORD n = 0;
    const BOOL read = ReadFile(input_handle_, input_.get() + held,
                               static_cast<DWORD>(buffer_size - held), &n, nullptr);
    if (!read && GetLastError() != ERROR_BROKEN_PIPE && GetLastError() != ERROR_HANDLE_EOF)
      return read_error;
    if (n > 0 || held > 0) {
      input_next_ = 0;
      input_end_ = held + n;
      if (!input_started_) {
        // One UTF-8 byte-order mark at the very start (files saved by Windows editors) is
        // not part of the input.
        const std::size_t marked = byte_order_mark_part(input_.get(), input_end_);
        if (n > 0 && marked == input_end_ && marked < byte_order_mark.size()) continue;
        if (marked == byte_order_mark.size()) input_next_ = marked;
        input_started_ = true;
      }
      if (input_next_ == input_end_) continue;
      return input_[input_next_++];
    }
    return end_of_input;
  }
}

void StandardHandles::write_through(const std::uint8_t* bytes, std::size_t count) {
  if (output_is_console()) {
    for (std::size_t i = 0; i < count; ++i) video_.teletype(bytes[i]);
    return;
  }
  while (count > 0) {
    if (output_size() == buffer_size) flush();
    const std::size_t size = output_size();
    const std::size_t n = std::min(count, buffer_size - size);
    std::memcpy(output_.get() + size, bytes, n);
    set_output_size(size + n);
    bytes += n;
    count -= n;
  }
}

void StandardHandles::set_output_size(std::size_t size) {
  std::uint8_t* const next = output_.get() + size;
  set_output_window(next, output_is_console() ? next : output_.get() + buffer_size);
}

void StandardHandles::flush() {
  const std::optional<OutputFailure> failure = write_out();
  if (!failure || output_failed_) return;
  output_failed_ = true;
  output_handle_ = GetStdHandle(STD_ERROR_HANDLE);
  throw OutputError{*failure};
}

std::optional<OutputFailure> StandardHandles::write_out() {
  std::size_t done = 0;
  std::optional<OutputFailure> failure;
  const std::size_t size = output_size();
  while (done < size) {
    DWORD n = 0;
    if (!WriteFile(output_handle_, output_.get() + done, static_cast<DWORD>(size - done), &n,
                   nullptr)) {
      failure = output_failure(GetLastError());
      break;
    }
    if (n == 0) {
      failure = OutputFailure::disk_full;  // nothing written: the device is full
      break;
    }
    done += n;
  }
  set_output_size(0);
  return failure;
}

}  // namespace host::windows
