// Standard input and output as DOS handles 0 and 1, over the process's standard handles (the
// buffers and the console's teletype: BufferedHandles).
//
// A handle is the console when GetConsoleMode succeeds on it (see handle_type, asked once for
// each). Redirected output is written with WriteFile. A write that fails or is cut short
// throws OutputError with the failure sorted from the system's error (output_failure); from
// then on the bytes go to standard error instead, where the report of the failure belongs,
// and failures there are not examined.
//
// Standard input is read with ReadFile. A pipe whose writer has closed it is the end of the
// input. When standard input is not a disk file and shows nothing to read (PeekNamedPipe),
// the gathered output is written out and the console's events get before_block first, so the
// screen shows while the program waits. At the end, input read ahead but not used is given
// back where the handle is a disk file, so whatever reads the file next starts where the
// program stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/buffered_handles.h"
#include "host/video.h"
#include "host/windows/console_keys.h"
#include "host/windows/handle_type.h"

namespace host::windows {

// The failure of a write, from the system's error code (GetLastError): a full disk, a pipe
// whose reader is gone, a handle that may not be written, or any other.
OutputFailure output_failure(unsigned long error);

// Writes count bytes to handle with WriteFile until all are written; the failure, if any (a
// write that succeeds with nothing written: a full device).
std::optional<OutputFailure> write_all(void* handle, const void* bytes, std::size_t count);

class StandardHandles final : public BufferedHandles {
 public:
  StandardHandles(Video& video, void* input, void* output, HandleType input_type,
                  HandleType output_type);
  // Flushes the output and gives back unused input.
  ~StandardHandles() override;
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;

  bool input_is_console() const override { return input_type_ == HandleType::console; }
  // The console told before a read of standard input blocks (null: none, the default).
  void set_events(ConsoleEvents* events) { events_ = events; }
  // Writes out what redirected output has gathered; throws OutputError when that fails.
  void flush() override;

 private:
  void* input_handle_;
  void* output_handle_;
  HandleType input_type_;
  ConsoleEvents* events_ = nullptr;
  bool output_failed_ = false;  // standard output failed: the bytes go to standard error

  // Reads standard input, writing the gathered output out and telling the console first
  // where the read may block.
  std::ptrdiff_t read_input(std::uint8_t* to, std::size_t room) override;
  // Whether a read of standard input may block now: anything but a disk file, unless it has
  // bytes waiting.
  bool read_would_block() const;
  // Writes the gathered bytes out and empties the buffer; the failure, if any.
  std::optional<OutputFailure> write_out();
};

}  // namespace host::windows
