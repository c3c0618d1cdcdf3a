/*
 * Ends a run that was stopped by an error, a break or failed output, and turns floating-point
 * flags into errors. An ending that reports stores its code in run.pending_error and writes the
 * message text, then calls exit_sequence, which reads that code to decide on the key wait and the
 * screen restore. The code must therefore be set before that call. The message class of the code
 * selects the form of the report.
 */
#include "runtime/reports.h"

#include <array>

#include "console/console.h"
#include "console/keyboard.h"
#include "runtime/console_device.h"
#include "runtime/startup.h"

namespace runtime {

namespace {

namespace code = errors::code;
using errors::message_text;
using errors::RunError;

// The exception table, in its order: where one operation flags several exceptions the first
// row that applies wins. The register-stack and square-root rows have no flag on this host.
struct ExceptionRow {
  fp::Flags flag;
  std::uint16_t code;
};
constexpr std::array exception_table{
    ExceptionRow{fp::invalid, code::overflow},
    ExceptionRow{fp::division_by_zero, code::division_by_zero},
    ExceptionRow{fp::overflow, code::overflow},
    ExceptionRow{fp::underflow, code::overflow},
    ExceptionRow{fp::inexact, code::illegal_function_call},
};

// Control word 1332h: invalid operation, division by zero and overflow unmasked; underflow
// and precision masked (they give the rounded result without an error).
constexpr fp::Flags unmasked = fp::invalid | fp::division_by_zero | fp::overflow;

// Four upper-case hexadecimal digits with leading zeros.
std::array<char, 4> hex4(std::uint16_t value) {
  // Digits are filled from the right, one nibble per pass: 0x0112 gives '2', '1', '1', then '0'.
  // The array has no terminating zero, so callers must pass its size along.
  constexpr std::string_view digits = "0123456789ABCDEF";
  std::array<char, 4> text{};
  for (int i = 3; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = digits[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  return text;
}

void write_run_time_report(console::Console& con, std::uint16_t error_code, std::uint16_t site) {
  write_device_line_end(con);
  write_device_lines(con, message_text(error_code));
  write_device_lines(con, message_text(code::in));
  write_device_lines(con, message_text(code::module));
  write_device_lines(con, module_name);
  write_device_lines(con, message_text(code::at_address));
  const std::array<char, 4> segment = hex4(code_segment);
  const std::array<char, 4> offset = hex4(site);
  write_device_lines(con, std::string_view(segment.data(), segment.size()));
  write_device_lines(con, ":");
  write_device_lines(con, std::string_view(offset.data(), offset.size()));
  write_device_line_end(con);
}

void write_startup_report(console::Console& con, std::uint16_t error_code) {
  write_device_line_end(con);
  write_device_lines(con, message_text(error_code));
  write_device_line_end(con);
}

ProgramEnd fatal_report(Run& run, std::uint16_t fatal_code) {
  // With a fatal code pending, exit_sequence skips the key wait but still calls console_exit.
  run.pending_error = fatal_code;
  fp::clear_flags();
  write_device_lines(run.con, message_text(code::fatal_prefix));
  write_device_lines(run.con, message_text(fatal_code));
  return exit_sequence(run, exit_fatal);
}

ProgramEnd report(Run& run, std::uint16_t error_code, int exit_code) {
  const std::uint8_t report_class = errors::message_class(error_code);
  // A fatal code drops the caller's exit_code, since fatal_report ends with exit_fatal.
  if (report_class == errors::fatal_class) return fatal_report(run, error_code);
  run.pending_error = error_code;
  fp::clear_flags();  // the unit is reset for whatever the ending still does
  if (report_class == errors::startup_class)
    write_startup_report(run.con, error_code);
  else
    write_run_time_report(run.con, error_code, run.call_site);
  return exit_sequence(run, exit_code);
}

}  // namespace

ProgramEnd report_error(Run& run, const RunError& error) {
  return report(run, error.code, exit_normal);
}

std::uint16_t output_error_code(host::OutputFailure failure) {
  switch (failure) {
    case host::OutputFailure::disk_full: return code::disk_full;
    case host::OutputFailure::permission_denied: return code::permission_denied;
    // output_failed handles reader_gone before it asks for a code; a direct caller gets the device
    // error for it.
    case host::OutputFailure::reader_gone:
    case host::OutputFailure::device_error: break;
  }
  return code::device_io_error;
}

ProgramEnd output_failed(Run& run, host::OutputFailure failure) {
  if (failure == host::OutputFailure::reader_gone) {
    ProgramEnd end = exit_sequence(run, exit_failed);
    // Set only after exit_sequence, which returns a new ProgramEnd with output_closed false.
    end.output_closed = true;
    return end;
  }
  return report(run, output_error_code(failure), exit_failed);
}

ProgramEnd user_break(Run& run) {
  console::discard_typed_ahead(run.con);
  run.pending_error = code::user_break;
  write_device_lines(run.con, message_text(code::user_break));
  return exit_sequence(run, exit_normal);
}

ProgramEnd fatal_error(Run& run, int n) {
  // The mask confines n to the low byte, so the message class stays fatal: n = 258 gives the same
  // code as n = 2.
  return fatal_report(run, static_cast<std::uint16_t>(code::fatal_base + (n & 0xFF)));
}

void check_fp_exceptions(fp::Flags flags) {
  // Masking comes before the table search, so the underflow and inexact rows cannot match here.
  // Overflow together with inexact leaves overflow alone, and inexact alone returns without an
  // error.
  flags &= unmasked;
  if (flags == 0) return;
  for (const ExceptionRow& row : exception_table)
    if (flags & row.flag) errors::raise_error(row.code);
}

}  // namespace runtime
