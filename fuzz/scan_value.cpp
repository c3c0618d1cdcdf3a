// Fuzz target: scan_value on any line, for both target types. A conversion error is an
// answer; anything else must leave a terminator that stands where the position says.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/numeric_entry.h"
#include "errors/run_error.h"

namespace {

std::array<std::uint8_t, 4097> line;

void check(std::size_t length, console::TargetType target) {
  try {
    const console::ScanResult r = console::scan_value(line.data(), 0, target);
    if (r.position == 0 || r.position > length + 1) std::abort();
    std::uint8_t c = line[r.position - 1];
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 32);
    if (c != r.terminator) std::abort();
  } catch (const errors::RunError& e) {
    if (e.code != errors::code::overflow && e.code != errors::code::type_mismatch) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t length = size < line.size() - 1 ? size : line.size() - 1;
  std::memcpy(line.data(), data, length);
  // The line ends at its first 0 byte, as a typed line does.
  for (std::size_t i = 0; i < length; ++i)
    if (line[i] == 0) length = i;
  line[length] = 0;
  check(length, console::TargetType::integer);
  check(length, console::TargetType::real);
  return 0;
}
