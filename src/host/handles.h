// Standard input and output as DOS handles 0 and 1.
//
// A handle is the console when it is a terminal. Writing to standard output while it is the
// console goes onto the video memory through the BIOS teletype (Video::teletype), so reports
// show on the screen at the cursor; otherwise the bytes go to the file or pipe, and a write
// there that fails throws OutputError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace host {

inline constexpr int end_of_input = -1;
inline constexpr int read_error = -2;

// A write to redirected standard output failed or was cut short: error is the system's error
// number (ENOSPC for a write that wrote nothing). The bytes not written are dropped.
struct OutputError {
  int error;
};

class Handles {
 public:
  virtual ~Handles() = default;
  virtual bool input_is_console() const = 0;
  virtual bool output_is_console() const = 0;
  // Reads one byte of standard input: 0..255, end_of_input, or read_error.
  virtual int read_byte() = 0;
  // The bytes of standard input already read ahead and not yet taken, for a reader that takes
  // them in runs: take_input(count) then takes the first count of them, as as many read_byte
  // calls would. Empty when nothing is read ahead; read_byte then reads on.
  virtual std::span<const std::uint8_t> input_ahead() const { return {}; }
  virtual void take_input(std::size_t) {}
  // Writes bytes to standard output (the console device when it is the console). May throw
  // OutputError.
  virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
};

}  // namespace host
