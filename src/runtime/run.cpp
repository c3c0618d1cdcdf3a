/*
 * Runs the program from start-up to its ending and turns run-time errors, user breaks and output
 * failures into a ProgramEnd.
 */
#include "runtime/run.h"

#include "console/line_entry.h"
#include "errors/run_error.h"
#include "host/handles.h"
#include "runtime/reports.h"
#include "runtime/startup.h"

namespace runtime {

ProgramEnd run_program(Run& run, const char* const* environment, ScreenTakeover* takeover,
                       void (*run_sequence)(Run&)) {
  try {
    // Two levels are needed because a handler's own exceptions skip its sibling handlers: an
    // OutputError thrown while report_error writes reaches the outer catch.
    try {
      start_up(run.con, environment, takeover);
      run_sequence(run);
      return end_program(run);
    } catch (const errors::RunError& error) {
      return report_error(run, error);
    } catch (const console::UserBreak&) {
      return user_break(run);
    }
  } catch (const host::OutputError& error) {
    return output_failed(run, error.failure);
  }
}

ProgramEnd write_out_at_end(Run& run, ProgramEnd end, host::Handles& handles) {
  try {
    handles.finish();
  } catch (const host::OutputError& error) {
    // Replaces the end the run had reached, so its exit code is lost.
    end = output_failed(run, error.failure);
    handles.flush();  // the report, to standard error
  }
  return end;
}

}  // namespace runtime
