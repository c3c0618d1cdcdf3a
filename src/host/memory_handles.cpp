/*
 * Serves reads from a string and sends writes to the video teletype or another string.
 * input_offset is the one read position, shared by read_byte(), input_ahead() and take_input().
 */
#include "host/memory_handles.h"

namespace host {

int MemoryHandles::read_byte() {
  if (fail_reads) return read_error;
  if (input_offset >= input.size()) return end_of_input;
  return static_cast<unsigned char>(input[input_offset++]);
}

std::span<const std::uint8_t> MemoryHandles::input_ahead() const {
  if (fail_reads || input_offset >= input.size()) return {};
  // With read_ahead 4096, offset 5000 gives block_end 8192; an input of 6000 bytes then leaves
  // 1000 ahead.
  const std::size_t block_end = (input_offset / read_ahead + 1) * read_ahead;
  const std::size_t end = block_end < input.size() ? block_end : input.size();
  return {reinterpret_cast<const std::uint8_t*>(input.data()) + input_offset, end - input_offset};
}

void MemoryHandles::write_through(const std::uint8_t* bytes, std::size_t count) {
  if (output_console_) {
    for (std::size_t i = 0; i < count; ++i) video_.teletype(bytes[i]);
    return;
  }
  output.append(reinterpret_cast<const char*>(bytes), count);
}

void MemoryHandles::flush() {
  ++flushes;
  if (!fail_flush) return;
  // Copied out before the reset, so the next flush succeeds.
  const OutputFailure failure = *fail_flush;
  fail_flush.reset();
  throw OutputError{failure};
}

}  // namespace host
