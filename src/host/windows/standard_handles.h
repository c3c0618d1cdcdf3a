// Standard input and output as DOS handles 0 and 1, over the process's standard handles.
//
// A handle is the console when GetConsoleMode succeeds on it (see handle_type, asked once for
// each). While standard output is the console, written bytes go onto the video memory through
// the BIOS teletype (Video::teletype): they show on the screen at the cursor at the next
// present. Otherwise they are gathered in a fixed buffer of buffer_size bytes and written with
// WriteFile when it fills, at flush(), and before a read of standard input where someone may
// be waiting for them (see read_byte), as on every host: the same bytes at the same points. A
// write that fails or is cut short throws OutputError with the failure as an error number
// (ENOSPC for a full disk or a write that wrote nothing, EPIPE for a pipe whose reader is
// gone, EACCES for a handle not open for writing, EIO otherwise); from then on the bytes go to
// standard error instead, where the report of the failure belongs, and failures there are not
// examined.
//
// Standard input is read with ReadFile in blocks of up to buffer_size bytes; read_byte hands
// out one byte at a time. One UTF-8 byte-order mark at the very start is skipped, also when a
// pipe delivers it in pieces. A pipe whose writer has closed it is the end of the input. When
// standard input is not a disk file and shows nothing to read (PeekNamedPipe), the gathered
// output is written out and the console's events get before_block first, so the screen shows
// while the program waits. At the end, input read ahead but not used is given
// back where the handle is a disk file, so whatever reads the file next starts where the
// program stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "host/handles.h"
#include "host/video.h"
#include "host/windows/console_keys.h"
#include "host/windows/handle_type.h"

namespace host::windows {

// The failure of a write, from the system's error code (GetLastError): a full disk, a pipe
// whose reader is gone, a handle that may not be written, or any other.
OutputFailure output_failure(unsigned long error);

class StandardHandles final : public Handles {
 public:
  StandardHandles(Video& video, void* input, void* output, HandleType input_type,
                  HandleType output_type);
  // Flushes the output and gives back unused input.
  ~StandardHandles() override;
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;

  bool input_is_console() const override { return input_type_ == HandleType::console; }
  bool output_is_console() const override { return output_type_ == HandleType::console; }
  static constexpr std::size_t buffer_size = 131072;

  // One byte: 0..255; end_of_input at the end of the file or of a closed pipe; read_error when
  // the read fails. When the buffer is empty, the gathered output is written out first before
  // the first read, and before every read that would block.
  int read_byte() override {
    if (input_next_ < input_end_) return input_[input_next_++];
    return read_block();
  }
  std::span<const std::uint8_t> input_ahead() const override {
    return {input_.get() + input_next_, input_end_ - input_next_};
  }
  void take_input(std::size_t count) override { input_next_ += count; }
  void write_through(const std::uint8_t* bytes, std::size_t count) override;
  // The console told before a read of standard input blocks (null: none, the default).
  void set_events(ConsoleEvents* events) { events_ = events; }
  // Writes out what redirected output has gathered; throws OutputError when that fails.
  void flush() override;

 private:
  Video& video_;
  void* input_handle_;
  void* output_handle_;
  HandleType input_type_;
  HandleType output_type_;
  ConsoleEvents* events_ = nullptr;
  std::unique_ptr<std::uint8_t[]> input_{new std::uint8_t[buffer_size]};
  std::size_t input_next_ = 0;
  std::size_t input_end_ = 0;
  bool input_started_ = false;  // a block has been read
  std::unique_ptr<std::uint8_t[]> output_{new std::uint8_t[buffer_size]};
  bool output_failed_ = false;  // standard output failed: the bytes go to standard error

  int read_block();
  // Whether a read of standard input may block now: anything but a disk file, unless it has
  // bytes waiting.
  bool read_would_block() const;
  std::size_t output_size() const {
    return static_cast<std::size_t>(output_window_next() - output_.get());
  }
  void set_output_size(std::size_t size);
  // Writes the gathered bytes out and empties the buffer; the failure, if any.
  std::optional<OutputFailure> write_out();
};

}  // namespace host::windows
