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

#include "host/byte_runs.h"

namespace host {

inline constexpr int end_of_input = -1;
inline constexpr int read_error = -2;

// Why a write to redirected standard output failed, in the terms the run's ending tells apart.
// Each host sorts its system's errors into these.
enum class OutputFailure : std::uint8_t {
  disk_full,          // no room on the device, a quota or the file-size limit reached, or a
                      // write that wrote nothing
  permission_denied,  // the output may not be written
  reader_gone,        // a pipe or socket whose reader has closed it
  device_error,       // any other failure
};

// A write to redirected standard output failed or was cut short. The bytes not written are
// dropped.
struct OutputError {
  OutputFailure failure;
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
  //
  // A run that fits in the output window (see below) is appended there without a call;
  // anything else goes through write_through, which is also the reference for this short way.
  // The two give the same bytes in the same order at the same flush points: the window is
  // exactly the free part of the buffer that write_through would append to, so appending there
  // is what write_through does with a run that fits, and write_through alone writes out, fails
  // and moves the window. The window takes about half the time of a coefficient's output runs
  // (bench/NOTES.md).
  void write(const std::uint8_t* bytes, std::size_t count) {
    if (count <= static_cast<std::size_t>(window_end_ - window_next_)) {
      copy_short(window_next_, bytes, count);
      window_next_ += count;
      return;
    }
    write_through(bytes, count);
  }
  // The handles' own write of any run, without the window: it gathers the run in the
  // window's buffer or sends it where the output goes, writes the buffer out when it is full,
  // and moves the window.
  virtual void write_through(const std::uint8_t* bytes, std::size_t count) = 0;
  // Writes out what redirected output has gathered and not yet written; throws OutputError
  // when that fails. Handles that gather nothing have nothing to do.
  virtual void flush() {}
  // The end of the run's output: flush(), and whatever the output then needs so that what
  // follows it (the shell) begins a line of its own. May throw OutputError.
  virtual void finish() { flush(); }
  // The column a terminal written as lines stands at after the output written out so far,
  // counted from the start of its line (not reduced by the terminal's width); 0 for any
  // other output.
  virtual int line_column() const { return 0; }

 protected:
  // The output window: the free part of a buffer in which output is gathered, from next to
  // end. Empty (both null, the default) where output is not gathered, as on the console
  // device: every write then goes through write_through. Handles that gather output keep it
  // set to the rest of their buffer.
  void set_output_window(std::uint8_t* next, std::uint8_t* end) {
    window_next_ = next;
    window_end_ = end;
  }
  std::uint8_t* output_window_next() const { return window_next_; }

 private:
  std::uint8_t* window_next_ = nullptr;
  std::uint8_t* window_end_ = nullptr;
};

}  // namespace host
