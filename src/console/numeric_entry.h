// Numeric entry: reads one number from a typed line and converts it to the target's type.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

enum class TargetType : std::uint8_t { integer, real };  // signed 16-bit, or double

struct ScanResult {
  std::int16_t integer = 0;  // the value, for an integer target
  double real = 0;           // the value, for a double target
  std::uint8_t terminator = 0;  // first non-blank after the number, letters upper-cased; 0 at the end
  std::size_t position = 0;     // just after the terminator
};

// Scans the 0-terminated line from position. A conversion error raises "Overflow" or
// "Type mismatch" through raise_error (the entry statement traps it).
ScanResult scan_value(const std::uint8_t* line, std::size_t position, TargetType target);

}  // namespace console
