// Standard handles for tests: scripted standard input bytes and captured standard output.
// With output_console set, writes go onto the video memory through the teletype, as the
// console device does; otherwise they are captured in output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/handles.h"
#include "host/video.h"

namespace host {

class MemoryHandles final : public Handles {
 public:
  MemoryHandles(Video& video, bool input_console, bool output_console)
      : video_(video), input_console_(input_console), output_console_(output_console) {}

  bool input_is_console() const override { return input_console_; }
  bool output_is_console() const override { return output_console_; }
  int read_byte() override;
  // What is left of the input up to the next multiple of read_ahead bytes.
  std::span<const std::uint8_t> input_ahead() const override;
  void take_input(std::size_t count) override { input_offset += count; }
  // Every write comes here: these handles keep no output window.
  void write_through(const std::uint8_t* bytes, std::size_t count) override;
  // Counts the call; throws OutputError once with fail_flush when that is set.
  void flush() override;

  std::string input;                        // what standard input holds
  std::size_t input_offset = 0;             // how much of it has been read
  std::size_t read_ahead = 4096;            // the blocks in which the input counts as read ahead
  bool fail_reads = false;                  // reads report read_error (a failing device)
  std::optional<OutputFailure> fail_flush;  // the next flush fails so
  int flushes = 0;                          // flush calls so far
  std::string output;                       // what was written while output is redirected

 private:
  Video& video_;
  bool input_console_;
  bool output_console_;
};

}  // namespace host
