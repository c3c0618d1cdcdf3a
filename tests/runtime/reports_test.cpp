#include "runtime/reports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/line_entry.h"
#include "console/noting_keys.h"
#include "console/screen.h"
#include "console/screen_fixture.h"
#include "runtime/runtime_host.h"

namespace {

using errors::RunError;
using runtime_test::exit_code_of;
using runtime_test::raised_by;
using runtime_test::RuntimeHost;
using test::NotingHost;

struct ReportCase {
  std::uint16_t raised;  // as given to raise_error
  std::uint16_t site;
  const char* expected;  // standard output, byte for byte
};

// Reports to redirected standard output: no key wait, exit code 0, the exact bytes.
TEST(ReportTest, WritesEachFormByteForByteToRedirectedOutput) {
  const ReportCase cases[] = {
      {0x0009, 0x0169, "\r\nSubscript out of range in module MTXSOLVE at address 0F3A:0169\r\n"},
      {0x1006, 0x0000, "\r\nOverflow in module MTXSOLVE at address 0F3A:0000\r\n"},
      {0x103E, 0xBEEF, "\r\nInput past end of file in module MTXSOLVE at address 0F3A:BEEF\r\n"},
      {0x9007, 0x0A0B, "\r\nOut of stack space in module MTXSOLVE at address 0F3A:0A0B\r\n"},
      {0x0001, 0x00FF, "\r\nUnprintable error in module MTXSOLVE at address 0F3A:00FF\r\n"},
      {0x8099, 0x1234, "\r\nUnprintable error in module MTXSOLVE at address 0F3A:1234\r\n"},
      {0x9803, 0x0169, "\r\nDOS memory-arena error\r\n"},
      {0x9804, 0x0169, "\r\nFar heap corrupt\r\n"},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.expected);
    RuntimeHost host(false, false);
    host.run.call_site = c.site;
    const RunError error = raised_by([&] { errors::raise_error(c.raised); });
    EXPECT_EQ(exit_code_of([&] { return runtime::report_error(host.run, error); }), 0);
    EXPECT_EQ(host.handles.output, c.expected);
    EXPECT_EQ(host.run.pending_error, error.code);
  }
}

TEST(ReportTest, FatalErrorWritesPrefixAndTextAndEndsWith255) {
  struct FatalCase {
    int n;
    const char* expected;
  } cases[] = {
      {0, "\r\nrun-time error R6000\r\n- stack overflow\r\n"},
      {3, "\r\nrun-time error R6003\r\n- integer divide by 0\r\n"},
      {15, "\r\nrun-time error R6015\r\n- unexpected interrupt\r\n"},
  };
  for (const FatalCase& c : cases) {
    RuntimeHost host(false, false);
    EXPECT_EQ(exit_code_of([&] { return runtime::fatal_error(host.run, c.n); }), 255);
    EXPECT_EQ(host.handles.output, c.expected);
  }
}

// A report on the console screen goes onto the video memory at the BIOS cursor, and the print
// position follows each line end, so later output stands below the report.
TEST(ReportTest, ReportOnTheScreenKeepsThePrintPositionBelowIt) {
  RuntimeHost host(false, true);
  runtime::start_up(host.con, nullptr, nullptr);
  console::clear_screen(host.con);  // print position row 1, column 1; cursor at the top left
  host.run.call_site = 0x0142;
  const RunError error = raised_by([] { errors::raise_error(errors::code::overflow); });
  EXPECT_EQ(exit_code_of([&] { return runtime::report_error(host.run, error); }), 0);
  EXPECT_EQ(host.row_text(1), "");
  EXPECT_EQ(host.row_text(2), "Overflow in module MTXSOLVE at address 0F3A:0142");
  EXPECT_EQ(host.row_text(3), "");
  EXPECT_EQ(host.handles.output, "");
  EXPECT_EQ(host.con.screen.print_row, 3);
  EXPECT_EQ(host.con.screen.print_column, 1);
}

// A failed write to redirected output: the report in the run-time form at the current call
// site, written where the handles now write, and exit status 1; a closed pipe ends quietly,
// as a program whose output pipe closes.
TEST(OutputFailureTest, ReportsTheFittingErrorOrEndsQuietlyOnAClosedPipe) {
  using host::OutputFailure;
  struct Case {
    OutputFailure failure;
    const char* report;  // empty: nothing written
    bool output_closed;
  } cases[] = {
      {OutputFailure::disk_full, "Disk full", false},
      {OutputFailure::permission_denied, "Permission denied", false},
      {OutputFailure::device_error, "Device I/O error", false},
      {OutputFailure::reader_gone, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failure));
    RuntimeHost host(false, false);
    host.run.call_site = 0x0142;
    const runtime::ProgramEnd end = runtime::output_failed(host.run, c.failure);
    EXPECT_EQ(end.exit_code, runtime::exit_failed);
    EXPECT_EQ(end.output_closed, c.output_closed);
    const std::string expected =
        *c.report ? std::string("\r\n") + c.report + " in module MTXSOLVE at address 0F3A:0142\r\n"
                  : "";
    EXPECT_EQ(host.handles.output, expected);
  }
}

TEST(UserBreakTest, DiscardsTypedAheadKeysAndWritesBreakWithoutLineEnds) {
  RuntimeHost host(false, false);
  host.keys.type("12");
  EXPECT_EQ(exit_code_of([&] { return runtime::user_break(host.run); }), 0);
  EXPECT_EQ(host.handles.output, "*Break*");
  EXPECT_EQ(host.keys.discards, 1);
  EXPECT_EQ(host.keys.pending(), 0u);
  EXPECT_EQ(host.run.pending_error, 0x800D);
}

// The keys of a break in the line editor (scan code high, character low).
constexpr std::uint16_t ctrl_c = 0x2E03, ctrl_break = 0x0000, home = 0x4700, right = 0x4D00;

// Ctrl-C or Ctrl-Break, with the cursor anywhere in the line: "*Break*" right after the
// typed text (at column 1 of the next row when the text ends in column 80), and the program
// ends through the exit sequence.
TEST(UserBreakTest, FromTheLineEditorWritesBreakRightAfterTheText) {
  struct Case {
    std::string typed;
    std::uint16_t key;
    std::vector<std::string> rows;
  };
  const std::string full_row(80, 'r');
  const std::vector<Case> cases = {
      {"12345", ctrl_c, {"12345*Break*", "Hit any key to return to system"}},
      {"12345", ctrl_break, {"12345*Break*", "Hit any key to return to system"}},
      {full_row, ctrl_c, {full_row, "*Break*", "Hit any key to return to system"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    NotingHost h;
    for (const char ch : c.typed) h.keys.push(static_cast<std::uint8_t>(ch));
    h.keys.push(home);
    h.keys.push(right);
    h.keys.push(c.key);
    std::uint8_t line[console::line_limit + 1];
    try {
      console::edit_line(h.con, line);
      ADD_FAILURE() << "the editor returned";
    } catch (const console::UserBreak&) {
      runtime::Run run(h.con);
      EXPECT_EQ(runtime::user_break(run).exit_code, 0);
    }
    EXPECT_FALSE(h.con.screen.line_entry_in_progress);
    EXPECT_TRUE(screen_test::screen_matches(h.video, {.rows = c.rows}));
  }
}

// With standard output redirected the typing is echoed on the screen; at the break the
// output's state is back, so "*Break*" goes to the output and no key is awaited.
TEST(UserBreakTest, FromTheLineEditorWithRedirectedOutputWritesBreakToTheOutput) {
  NotingHost h({.output_console = false});
  test::NotingKeys& keys = h.keys;
  for (const char c : std::string("12")) keys.push(static_cast<std::uint8_t>(c));
  keys.push(ctrl_c);
  std::uint8_t line[console::line_limit + 1];
  EXPECT_THROW(console::edit_line(h.con, line), console::UserBreak);
  runtime::Run run(h.con);
  runtime::user_break(run);
  EXPECT_EQ(h.handles.output, "*Break*");
  EXPECT_FALSE(h.con.screen.output_is_console);
  EXPECT_EQ(keys.shapes.size(), 3u);  // no key awaited after the break
  EXPECT_TRUE(screen_test::screen_matches(h.video, {.rows = {"12"}}));
}

// The exception table: the first row that applies wins; masked exceptions never raise.
TEST(ExceptionTableTest, FirstApplicableRowWinsAndMaskedFlagsNeverRaise) {
  struct Row {
    fp::Flags flags;
    std::uint16_t expected;  // 0: nothing raised
  } rows[] = {
      {0, 0},
      {fp::underflow | fp::inexact, 0},
      {fp::inexact, 0},
      {fp::invalid, 0x1006},
      {fp::invalid | fp::division_by_zero, 0x1006},
      {fp::invalid | fp::overflow, 0x1006},
      {fp::division_by_zero, 0x100B},
      {fp::division_by_zero | fp::overflow | fp::inexact, 0x100B},
      {fp::overflow | fp::inexact, 0x1006},
      {fp::overflow | fp::underflow, 0x1006},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.flags);
    std::uint16_t got = 0;
    try {
      runtime::check_fp_exceptions(row.flags);
    } catch (const RunError& error) {
      got = error.code;
    }
    EXPECT_EQ(got, row.expected);
  }
}

// The flags that real operations raise, on each engine, lead to the documented reports.
class FpWaitTest : public ::testing::TestWithParam<fp::Engine> {
 protected:
  void SetUp() override { fp::select_engine(GetParam()); }
  void TearDown() override { fp::select_engine(fp::Engine::coprocessor); }
};

TEST_P(FpWaitTest, OperationsRaiseThroughTheTable) {
  const fp::Extended zero = fp::from_double(0.0);
  const fp::Extended one = fp::from_double(1.0);
  const fp::Extended big = fp::from_double(1e300);
  struct Case {
    const char* what;
    std::function<void()> operation;
    std::uint16_t expected;
  } cases[] = {
      {"0/0", [&] { fp::to_double(fp::divide(zero, zero)); }, 0x1006},
      {"1/0", [&] { fp::to_double(fp::divide(one, zero)); }, 0x100B},
      {"1e300*1e300 stored", [&] { fp::to_double(fp::multiply(big, big)); }, 0x1006},
      {"1/1e300/1e300 stored (underflow)",
       [&] { fp::to_double(fp::divide(fp::divide(one, big), big)); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fp::clear_flags();
    c.operation();
    std::uint16_t got = 0;
    try {
      runtime::check_fp_exceptions(fp::flags());
    } catch (const RunError& error) {
      got = error.code;
    }
    EXPECT_EQ(got, c.expected);
  }
  fp::clear_flags();
}

INSTANTIATE_TEST_SUITE_P(BothEngines, FpWaitTest,
                         ::testing::Values(fp::Engine::coprocessor, fp::Engine::software));

}  // namespace
