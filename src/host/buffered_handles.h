// Standard input and output as DOS handles 0 and 1, gathered in fixed buffers: the part of the
// standard handles that is the same on every host. Each host's StandardHandles adds its
// system's reads, writes, waits and the sorting of its errors.
//
// While standard output is the console, written bytes go onto the video memory through the
// BIOS teletype (Video::teletype): they show on the screen at the cursor at the next present.
// Otherwise they are gathered in the output buffer, whose free part is the output window, and
// written out (flush(), the host's) when it fills, at flush(), and before a read of standard
// input where someone may be waiting for them (see read_byte): the same bytes at the same
// points on every host.
//
// Standard input is read (read_input, the host's) in blocks of up to input_buffer_size bytes;
// read_byte hands out one byte at a time. One UTF-8 byte-order mark at the very start is
// skipped, also when a pipe delivers it in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "host/handles.h"
#include "host/video.h"

namespace host {

class BufferedHandles : public Handles {
 public:
  BufferedHandles(const BufferedHandles&) = delete;
  BufferedHandles& operator=(const BufferedHandles&) = delete;

  // The sizes of the two buffers: the input of a full N = 89 system in one read (short
  // numbers, about 75 KB) or two (15 to 17 digits, about 180 KB), its dialogue (330 to 430 KB)
  // in three writes. Only the pages that a run fills are taken up.
  static constexpr std::size_t input_buffer_size = 98304;
  static constexpr std::size_t output_buffer_size = 147456;

  bool output_is_console() const override { return output_console_; }
  // One byte: 0..255; end_of_input at the end of the input; read_error when the read fails.
  // When the buffer is empty, the gathered output is written out first before the first read
  // (so an output that takes no byte, a full device or a closed handle, fails at the first
  // prompt) and before every read where the handles write out before every read; the host
  // writes it out before any read that would block as well.
  int read_byte() override {
    if (input_next_ < input_end_) return input_[input_next_++];
    return read_block();
  }
  std::span<const std::uint8_t> input_ahead() const override {
    return {input_.get() + input_next_, input_end_ - input_next_};
  }
  void take_input(std::size_t count) override { input_next_ += count; }
  void write_through(const std::uint8_t* bytes, std::size_t count) override;
  // The gathered output is written out before every read of standard input, for a caller
  // that cannot tell beforehand whether a read would block, or where each prompt is awaited
  // (a terminal written as lines): every read is taken as one that may.
  void write_out_before_every_read() { flush_before_reads_ = true; }

 protected:
  BufferedHandles(Video& video, bool output_console);
  ~BufferedHandles() override = default;

  // Reads up to room bytes of standard input into to, waiting and retrying as the system
  // needs: the number read, 0 at the end of the input, negative when the read fails.
  virtual std::ptrdiff_t read_input(std::uint8_t* to, std::size_t room) = 0;
  // The bytes gathered and not yet written out, and emptying the buffer of them.
  std::span<const std::uint8_t> gathered_output() const { return {output_.get(), output_size()}; }
  void empty_output() { set_output_size(0); }
  // Standard output is gathered from now on, also where it is the console.
  void gather_output();

 private:
  Video& video_;
  bool output_console_;
  bool flush_before_reads_ = false;  // see write_out_before_every_read
  // The buffers are taken from the heap once, at construction: the handles stay small where
  // they are made (on the stack of the program's start), and a start-up short of memory says
  // "Out of memory" through the new handler instead of failing to grow the stack.
  std::unique_ptr<std::uint8_t[]> input_{new std::uint8_t[input_buffer_size]};
  std::size_t input_next_ = 0;
  std::size_t input_end_ = 0;
  bool input_started_ = false;  // a block has been read
  // The gathered output fills the buffer from its start up to the output window, which is
  // the rest of the buffer while the output is gathered, and empty while it is the console.
  std::unique_ptr<std::uint8_t[]> output_{new std::uint8_t[output_buffer_size]};

  // Reads the next block into the empty buffer and hands out its first byte (see read_byte).
  int read_block();
  // How many bytes are gathered, and setting that number (the window follows).
  std::size_t output_size() const {
    return static_cast<std::size_t>(output_window_next() - output_.get());
  }
  void set_output_size(std::size_t size);
};

}  // namespace host
