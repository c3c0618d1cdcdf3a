// Run-time errors: message codes and texts, raise_error, the three report forms, the user
// break, and the mapping of floating-point exceptions to errors.
//
// raise_error throws RunError. The entry statement's error trap is a catch around its
// conversion; every other RunError reaches the program's top level, which writes the report
// and runs the exit sequence.
//
// Reports are written byte by byte to standard output through Handles::write (onto the screen
// at the BIOS cursor when standard output is the console, else into the file or pipe), never
// through the print window; after each CR LF the print position follows with advance_row.
// A write to redirected standard output that fails ends the run through output_failed; its
// report goes to standard error, where the handles then write.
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
inline constexpr std::uint16_t disk_full = 0x103D;
inline constexpr std::uint16_t input_past_end = 0x103E;
inline constexpr std::uint16_t permission_denied = 0x1046;
inline constexpr std::uint16_t unprintable_error = 0x10FF;
inline constexpr std::uint16_t redo_from_start = 0x8000;
inline constexpr std::uint16_t hit_any_key = 0x8007;
inline constexpr std::uint16_t in = 0x8008;
inline constexpr std::uint16_t module = 0x800B;
inline constexpr std::uint16_t at_address = 0x800C;
inline constexpr std::uint16_t user_break = 0x800D;
inline constexpr std::uint16_t initialization_error = 0x9801;
inline constexpr std::uint16_t startup_out_of_memory = 0x9802;
inline constexpr std::uint16_t dos_memory_arena_error = 0x9803;
inline constexpr std::uint16_t far_heap_corrupt = 0x9804;
inline constexpr std::uint16_t fatal_base = 0x9A00;    // + n: "R60nn" and its explanation
inline constexpr std::uint16_t fatal_prefix = 0x9AFF;  // CR LF "run-time error "
}  // namespace code

// Report classes (the high byte of a message code).
inline constexpr std::uint8_t startup_class = 0x98;
inline constexpr std::uint8_t fatal_class = 0x9A;
inline constexpr std::uint8_t message_class(std::uint16_t code) {
  return static_cast<std::uint8_t>(code >> 8);
}

// The point of failure as reports print it: a fixed notional segment at which the solver's
// code runs, and as offset the call site that was current.
inline constexpr std::uint16_t code_segment = 0x0F3A;
inline constexpr std::string_view module_name = "MTXSOLVE";

// Exit codes of the process.
inline constexpr int exit_normal = 0;
inline constexpr int exit_fatal = 255;
// Standard output could not be written, or the start-up could not take the terminal over or
// allocate what it needs: the report is on standard error.
inline constexpr int exit_failed = 1;

// The run-wide state of the run-time: one record for the process.
struct ProcessState {
  std::uint16_t pending_error = 0;  // 0 while no error or break is pending
  std::uint16_t call_site = 0;      // offset of the solver's current call site
};
ProcessState& process_state();

// What raise_error throws: the message code (an error number alone already taken as class
// 10h) and the point of failure, the offset of the solver's call site that was current.
struct RunError {
  std::uint16_t code;
  std::uint16_t offset;
};

// Raises the error; a code whose high byte is 0 is taken as class 10h. Does not return.
[[noreturn]] void raise_error(std::uint16_t code);

// Writes the report of an error that reached the top level and runs the exit sequence.
// Does not return. The form follows the class:
//   start-up (98h): CR LF, text, CR LF; no key wait, no screen restore; exit code 0.
//   fatal (9Ah):    as fatal_error; exit code 255.
//   any other:      CR LF, text, " in ", "module ", "MTXSOLVE", " at address ", SSSS:OOOO
//                   (four upper-case hexadecimal digits each), CR LF; exit code 0.
// For instance "\r\nSubscript out of range in module MTXSOLVE at address 0F3A:0112\r\n".
[[noreturn]] void report_error(console::Console& con, const RunError& error);

// A write to redirected standard output failed with the system's error number error (see
// host::OutputError). Does not return. A closed pipe (EPIPE) ends quietly: the exit sequence,
// then the process ends as by SIGPIPE (ProgramEnd::signal). Any other failure is reported in
// the run-time form, at the current call site, as the error that fits: "Disk full" (no space,
// quota, file-size limit, or a write that wrote nothing), "Permission denied" (EACCES, EPERM,
// EROFS), else "Device I/O error"; the report goes where the handles now write (standard
// error), and the exit sequence ends with exit_failed.
[[noreturn]] void output_failed(console::Console& con, int error);

// The message code for a failed write to redirected standard output, as output_failed
// reports it.
std::uint16_t output_error_code(int error);

// Ctrl-C or Ctrl-Break during line entry: typed-ahead keys discarded, pending code 800Dh,
// "*Break*" written at the current position (no line end), exit sequence with exit code 0.
[[noreturn]] void user_break(console::Console& con);

// Fatal error R6000 + n (n 0..15): the text of 9AFFh, then the text of 9A00h + n ("Unprintable
// error" where the table has none); exit sequence with exit code 255 and no key wait.
[[noreturn]] void fatal_error(console::Console& con, int n);

// The text of a message code; a code missing from the table gives "Unprintable error".
std::string_view message_text(std::uint16_t code);

// The wait after a stored result: raises the first error of the exception table that the
// unmasked flags (invalid, division by zero, overflow) call for, and does nothing otherwise.
// Masked flags (underflow, inexact) never raise. 0/0 flags invalid (and, in software, also
// division by zero): "Overflow".
void check_fp_exceptions(fp::Flags flags);

// The point of failure: the run sequence names the call site it is at, like a return
// address, so that the same failure always reports the same address.
void set_call_site(std::uint16_t offset);
std::uint16_t call_site();

}  // namespace runtime
