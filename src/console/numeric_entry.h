// Numeric entry: reads one number from a typed line and converts it to the target's type.
//
// Accepted: blanks (space, tab, LF) before the number; a decimal number with an optional sign,
// digits with at most one point, and an exponent after E or D ("-1.5D+3"), blanks (CR too)
// allowed anywhere inside it ("12 34" is 1234); or a radix number "&H1F", "&O17", "&17" with
// an optional sign after the radix letter and no blanks. A suffix may follow: "%" (must be a
// 16-bit whole number), "&" (must be a 32-bit whole number), "#" or "!". At most 18
// significant digits count; a number without digits reads as 0 ("", "-", ".", "E5").
//
//   "2.5"  integer 2 (ties to even), double 2.5      "&HFFFF"   integer -1, double -1
//   "1E400"  Overflow for either target              "2.5%"     Type mismatch
//   "12abc"  12 with terminator 'A'                   "1,2"      1 with terminator ','
#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

enum class TargetType : std::uint8_t { integer, real };  // signed 16-bit, or double

struct ScanResult {
  std::int16_t integer = 0;  // the value, for an integer target
  double real = 0;           // the value, for a double target
  std::uint8_t terminator =
      0;                     // first non-blank after the number, letters upper-cased; 0 at the end
  std::size_t position = 0;  // just after the terminator (past the 0 byte at the end)
};

// Scans the 0-terminated line from position. A conversion error raises "Overflow" (a value
// too large for a double, or an integer target outside -32768..32767) or "Type mismatch" (a
// suffix the number does not meet) through raise_error; the entry statement traps it. The
// exception flags are left as the caller had them, except that inexact and underflow may be
// added to flags already pending. Nothing is allocated.
ScanResult scan_value(const std::uint8_t* line, std::size_t position, TargetType target);

}  // namespace console
