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

// The scan's answer: its result, or the code of the error it raised (0 for none).
struct Answer {
  console::ScanResult result;
  std::uint16_t error = 0;
};

Answer scan(console::TargetType target, std::size_t readable) {
  try {
    return {console::scan_value(line.data(), 0, target, readable), 0};
  } catch (const errors::RunError& e) {
    if (e.code != errors::code::overflow && e.code != errors::code::type_mismatch) std::abort();
    return {{}, e.code};
  }
}

// The scan up to the 0 byte and the scan that may read the whole area (whose bytes past the 0
// are the input's own) must give the same answer.
void check(std::size_t length, console::TargetType target) {
  const Answer a = scan(target, 0);
  const Answer b = scan(target, line.size());
  if (a.error != b.error || a.result.integer != b.result.integer ||
      std::memcmp(&a.result.real, &b.result.real, sizeof(double)) != 0 ||
      a.result.terminator != b.result.terminator || a.result.position != b.result.position)
    std::abort();
  if (a.error != 0) return;
  const console::ScanResult& r = a.result;
  if (r.position == 0 || r.position > length + 1) std::abort();
  std::uint8_t c = line[r.position - 1];
  if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 32);
  if (c != r.terminator) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t length = size < line.size() - 1 ? size : line.size() - 1;
  std::memcpy(line.data(), data, length);
  // The line ends at its first 0 byte, as a typed line does; the input's bytes after it stay.
  for (std::size_t i = 0; i < length; ++i)
    if (line[i] == 0) length = i;
  line[length] = 0;
  check(length, console::TargetType::integer);
  check(length, console::TargetType::real);
  return 0;
}
