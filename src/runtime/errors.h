// Run-time errors: message codes and texts, raise_error, and the mapping of floating-point
// exceptions to errors.
//
// raise_error throws RunError. The entry statement's error trap is a catch around its
// conversion; every other RunError reaches the program's top level, which writes the report
// and runs the exit sequence.
#pragma once

#include <cstdint>
#include <string_view>

#include "fp/extended.h"

namespace console {
struct Console;
}

namespace runtime {

// Message codes: high byte the class, low byte the number.
namespace code {
inline constexpr std::uint16_t illegal_function_call = 0x1005;
inline constexpr std::uint16_t overflow = 0x1006;
inline constexpr std::uint16_t out_of_memory = 0x1007;
inline constexpr std::uint16_t subscript_out_of_range = 0x1009;
inline constexpr std::uint16_t duplicate_definition = 0x100A;
inline constexpr std::uint16_t division_by_zero = 0x100B;
inline constexpr std::uint16_t type_mismatch = 0x100D;
inline constexpr std::uint16_t device_io_error = 0x1039;
inline constexpr std::uint16_t input_past_end = 0x103E;
inline constexpr std::uint16_t unprintable_error = 0x10FF;
inline constexpr std::uint16_t redo_from_start = 0x8000;
inline constexpr std::uint16_t hit_any_key = 0x8007;
inline constexpr std::uint16_t in = 0x8008;
inline constexpr std::uint16_t module = 0x800B;
inline constexpr std::uint16_t at_address = 0x800C;
inline constexpr std::uint16_t user_break = 0x800D;
inline constexpr std::uint16_t startup_out_of_memory = 0x9802;
inline constexpr std::uint16_t dos_memory_arena_error = 0x9803;
inline constexpr std::uint16_t far_heap_corrupt = 0x9804;
}  // namespace code

// What raise_error throws: the message code (an error number alone already taken as class
// 10h) and the point of failure, the offset of the solver's call site that was current.
struct RunError {
  std::uint16_t code;
  std::uint16_t offset;
};

// Raises the error; a code whose high byte is 0 is taken as class 10h. Does not return.
[[noreturn]] void raise_error(std::uint16_t code);

// Writes the report of an error that reached the top level (run-time or start-up form) and
// runs the exit sequence. Does not return.
[[noreturn]] void report_error(console::Console& con, const RunError& error);

// Ctrl-C or Ctrl-Break during line entry: typed-ahead keys discarded, "*Break*" written at
// the current position, pending code 800Dh, exit sequence with exit code 0.
[[noreturn]] void user_break(console::Console& con);

// Fatal error R6000 + n: its text after the fatal-error prefix, exit code 255.
[[noreturn]] void fatal_error(console::Console& con, int n);

// The text of a message code; a code missing from the table gives "Unprintable error".
std::string_view message_text(std::uint16_t code);

// The wait after a stored result: raises the first error of the exception table that the
// unmasked flags (invalid, division by zero, overflow) call for, and does nothing otherwise.
void check_fp_exceptions(fp::Flags flags);

// The point of failure: the run sequence names the call site it is at, like a return
// address, so that the same failure always reports the same address.
void set_call_site(std::uint16_t offset);
std::uint16_t call_site();

}  // namespace runtime
