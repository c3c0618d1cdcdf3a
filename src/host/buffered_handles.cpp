#include "host/buffered_handles.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace host {

namespace {

// The UTF-8 byte-order mark that Windows editors and spreadsheets put at the start of a text
// file.
constexpr std::array<std::uint8_t, 3> byte_order_mark = {0xEF, 0xBB, 0xBF};

// How many of the first count bytes match the start of the byte-order mark.
std::size_t byte_order_mark_part(const std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  while (i < count && i < byte_order_mark.size() && bytes[i] == byte_order_mark[i]) ++i;
  return i;
}

}  // namespace

BufferedHandles::BufferedHandles(Video& video, bool output_console)
    : video_(video), output_console_(output_console) {
  set_output_size(0);
}

int BufferedHandles::read_block() {
  // Gathered output is written out before a read only where it may be awaited (the host
  // writes it out before a read that would block); the first read writes it out in every
  // case, so that an output that takes nothing fails where it always has.
  if (!input_started_ || flush_before_reads_) flush();
  for (;;) {
    // Until the input has started, the bytes read so far stay at the front of the buffer:
    // they may be the first part of a byte-order mark that a pipe delivers in pieces.
    const std::size_t held = input_started_ ? 0 : input_end_;
    const std::ptrdiff_t n = read_input(input_.get() + held, input_buffer_size - held);
    if (n < 0) return read_error;
    if (n == 0 && held == 0) return end_of_input;
    input_next_ = 0;
    input_end_ = held + static_cast<std::size_t>(n);
    if (!input_started_) {
      // One UTF-8 byte-order mark at the very start (files saved by Windows editors) is not
      // part of the input.
      const std::size_t marked = byte_order_mark_part(input_.get(), input_end_);
      if (n > 0 && marked == input_end_ && marked < byte_order_mark.size()) continue;
      if (marked == byte_order_mark.size()) input_next_ = marked;
      input_started_ = true;
    }
    if (input_next_ == input_end_) continue;
    return input_[input_next_++];
  }
}

void BufferedHandles::write_through(const std::uint8_t* bytes, std::size_t count) {
  if (output_console_) {
    for (std::size_t i = 0; i < count; ++i) video_.teletype(bytes[i]);
    return;
  }
  while (count > 0) {
    if (output_size() == output_buffer_size) flush();
    const std::size_t size = output_size();
    const std::size_t n = std::min(count, output_buffer_size - size);
    std::memcpy(output_.get() + size, bytes, n);
    set_output_size(size + n);
    bytes += n;
    count -= n;
  }
}

void BufferedHandles::gather_output() {
  output_console_ = false;
  set_output_size(output_size());
}

void BufferedHandles::set_output_size(std::size_t size) {
  std::uint8_t* const next = output_.get() + size;
  set_output_window(next, output_console_ ? next : output_.get() + output_buffer_size);
}

}  // namespace host
