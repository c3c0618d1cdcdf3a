// Standard input and output as DOS handles 0 and 1, over the process's descriptors.
//
// A handle is the console when its descriptor is a terminal. While standard output is the
// console, written bytes go onto the video memory through the BIOS teletype
// (Video::teletype): they show on the screen at the cursor at the next present. Otherwise
// they are gathered in a fixed buffer and written to the descriptor when it fills, at flush()
// and before every read of standard input, so a transcript costs few system calls and a
// program at the other end of a pipe sees each prompt before it is asked to answer. A write
// that fails or is cut short throws OutputError (SIGPIPE is ignored by start-up, so a closed
// pipe is the error EPIPE); from then on the bytes go to standard error instead, where the
// report of the failure belongs, and failures there are not examined.
//
// Standard input is read in blocks into a fixed buffer; read_byte hands out one byte at a
// time. One UTF-8 byte-order mark at the very start (in the first block read) is skipped.
// When the next read would block (a slow pipe, a producer still computing), the terminal
// that shows the screen, if any, gets before_block first, so the screen shows while the
// program waits, and its wake descriptor ends the block for a repaint after a resize or a
// continue; while input is already there nothing is presented. At the end, input read ahead
// but not used is given back where the descriptor can seek (a file), so whatever reads the
// file next starts where the program stopped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/handles.h"
#include "host/terminal_events.h"
#include "host/video.h"

namespace host {

class StandardHandles final : public Handles {
 public:
  explicit StandardHandles(Video& video, int input_fd = 0, int output_fd = 1);
  // Flushes the output and gives back unused input.
  ~StandardHandles() override;
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;

  bool input_is_console() const override { return input_console_; }
  bool output_is_console() const override { return output_console_; }
  // One byte: 0..255; end_of_input at the end of the file; read_error when the read fails
  // (interrupted reads are retried).
  int read_byte() override;
  std::span<const std::uint8_t> input_ahead() const override {
    return {input_.data() + input_next_, input_end_ - input_next_};
  }
  void take_input(std::size_t count) override { input_next_ += count; }
  void write(const std::uint8_t* bytes, std::size_t count) override;
  // The terminal told before a read of standard input blocks (null: none, the default).
  void set_events(TerminalEvents* events) { events_ = events; }
  // Writes out what redirected output has gathered; throws OutputError when that fails.
  void flush();
  // Standard output is written as a file is, also when it is a terminal (one that cannot
  // show the screen).
  void write_as_lines() { output_console_ = false; }

 private:
  Video& video_;
  int input_fd_;
  int output_fd_;
  bool input_console_;
  bool output_console_;
  TerminalEvents* events_ = nullptr;
  std::array<std::uint8_t, 4096> input_{};
  std::size_t input_next_ = 0;
  std::size_t input_end_ = 0;
  bool input_started_ = false;  // a block has been read
  std::array<std::uint8_t, 4096> output_{};
  std::size_t output_size_ = 0;
  bool output_failed_ = false;  // standard output failed: the bytes go to standard error

  // Writes the gathered bytes out and empties the buffer; the error number of a failure, 0
  // when everything was written.
  int write_out();
};

}  // namespace host
