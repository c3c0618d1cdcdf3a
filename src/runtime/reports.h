// The endings of a run that are not its normal end: the three report forms of an error that
// reached the program's top level, the failure of redirected output, the user break and the
// fatal errors; and the mapping of floating-point exceptions to errors.
//
// Reports are written byte by byte to standard output through Handles::write (onto the screen
// at the BIOS cursor when standard output is the console, else into the file or pipe), never
// through the print window; after each CR LF the print position follows with advance_row.
// A write to redirected standard output that fails ends the run through output_failed; its
// report goes to standard error, where the handles then write.
//
// Each ending runs the exit sequence and gives back how the process is to end.
#pragma once

#include <cstdint>
#include <string_view>

#include "errors/run_error.h"
#include "fp/extended.h"
#include "host/handles.h"
#include "runtime/run.h"

namespace runtime {

// The point of failure as reports print it: a fixed notional segment at which the solver's
// code runs, and as offset the call site that was current.
inline constexpr std::uint16_t code_segment = 0x0F3A;
inline constexpr std::string_view module_name = "MTXSOLVE";

// Writes the report of an error that reached the top level, at the run's current call site,
// and runs the exit sequence. The form follows the class:
//   start-up (98h): CR LF, text, CR LF; no key wait, no screen restore; exit code 0.
//   fatal (9Ah):    as fatal_error; exit code 255.
//   any other:      CR LF, text, " in ", "module ", "MTXSOLVE", " at address ", SSSS:OOOO
//                   (four upper-case hexadecimal digits each), CR LF; exit code 0.
// For instance "\r\nSubscript out of range in module MTXSOLVE at address 0F3A:0112\r\n".
ProgramEnd report_error(Run& run, const errors::RunError& error);

// A write to redirected standard output failed (see host::OutputError). A closed pipe
// (reader_gone) ends quietly: the exit sequence, then the process ends as a program whose
// output pipe closes does (ProgramEnd::output_closed). Any other failure is reported in the
// run-time form, at the current call site, as the error that fits: "Disk full",
// "Permission denied" or "Device I/O error"; the report goes where the handles now write
// (standard error), and the exit sequence ends with exit_failed.
ProgramEnd output_failed(Run& run, host::OutputFailure failure);

// The message code for a failed write to redirected standard output, as output_failed
// reports it.
std::uint16_t output_error_code(host::OutputFailure failure);

// Ctrl-C or Ctrl-Break during line entry (console::UserBreak): typed-ahead keys discarded,
// pending code 800Dh, "*Break*" written at the current position (no line end), exit sequence
// with exit code 0.
ProgramEnd user_break(Run& run);

// Fatal error R6000 + n (n 0..15): the text of 9AFFh, then the text of 9A00h + n ("Unprintable
// error" where the table has none); exit sequence with exit code 255 and no key wait.
ProgramEnd fatal_error(Run& run, int n);

// The wait after a stored result: raises the first error of the exception table that the
// unmasked flags (invalid, division by zero, overflow) call for, and does nothing otherwise.
// Masked flags (underflow, inexact) never raise. 0/0 flags invalid (and, in software, also
// division by zero): "Overflow".
void check_fp_exceptions(fp::Flags flags);

}  // namespace runtime
