#include "host/memory_handles.h"

namespace host {

int MemoryHandles::read_byte() {
  if (fail_reads) return read_error;
  if (input_offset >= input.size()) return end_of_input;
  return static_cast<unsigned char>(input[input_offset++]);
}

void MemoryHandles::write(const std::uint8_t* bytes, std::size_t count) {
  if (output_console_) {
    for (std::size_t i = 0; i < count; ++i) video_.teletype(bytes[i]);
    return;
  }
  output.append(reinterpret_cast<const char*>(bytes), count);
}

}  // namespace host
