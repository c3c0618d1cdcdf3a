#include "runtime/run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/handles.h"
#include "runtime/runtime_host.h"

namespace {

using host::OutputFailure;
using runtime_test::RuntimeHost;

// The last write-out of redirected output: the ending reached stands when it succeeds; a
// failure there ends as one during the run does, and the report written by then goes out by
// a second write-out. A closed pipe writes no report.
TEST(WriteOutAtEndTest, AFailureEndsAsDuringTheRunAndItsReportIsWrittenOut) {
  struct Case {
    const char* what;
    std::optional<OutputFailure> failure;
    int exit_code;
    bool output_closed;
    int flushes;
    std::string output;
  };
  const Case cases[] = {
      {"written out", std::nullopt, runtime::exit_fatal, false, 1, ""},
      {"disk full", OutputFailure::disk_full, runtime::exit_failed, false, 2,
       "\r\nDisk full in module MTXSOLVE at address 0F3A:0142\r\n"},
      {"reader gone", OutputFailure::reader_gone, runtime::exit_failed, true, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RuntimeHost host(false, false);
    host.run.call_site = 0x0142;
    host.handles.fail_flush = c.failure;
    const runtime::ProgramEnd end =
        runtime::write_out_at_end(host.run, {runtime::exit_fatal}, host.handles);
    EXPECT_EQ(end.exit_code, c.exit_code);
    EXPECT_EQ(end.output_closed, c.output_closed);
    EXPECT_EQ(host.handles.flushes, c.flushes);
    EXPECT_EQ(host.handles.output, c.output);
  }
}

}  // namespace
