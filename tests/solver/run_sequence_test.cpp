// The whole dialogue on the in-memory host: the run sequence from the screen set-up to the
// key wait, with every cell and attribute of the 80x25 screen compared.
//
// The keys are queued before the run. When the run asks for a key and none is left, the key
// source stops it there (StopAtWait), so a test can look at the screen as the user sees it
// while the program waits: at the entry of N, at a coefficient prompt, at the key wait.
#include "solver/run_sequence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/console_host.h"
#include "console/screen_fixture.h"
#include "errors/run_error.h"
#include "runtime/run.h"

namespace {

using screen_test::ExpectedScreen;
using screen_test::rows_at;

// Thrown by the key source when the run waits for a key that the test did not queue.
struct StopAtWait {};

class QueuedKeys final : public host::KeySource {
 public:
  void type(std::string_view text) {
    for (char c : text) queue_.push_back(static_cast<std::uint8_t>(c));
  }
  void push(std::uint16_t word) { queue_.push_back(word); }
  std::size_t pending() const { return queue_.size(); }

  bool check() override { return !queue_.empty(); }
  std::uint16_t read() override {
    if (queue_.empty()) throw StopAtWait{};
    const std::uint16_t word = queue_.front();
    queue_.pop_front();
    return word;
  }
  bool wait(int) override {
    if (queue_.empty()) throw StopAtWait{};
    return true;
  }
  void discard() override { queue_.clear(); }

 private:
  std::deque<std::uint16_t> queue_;
};

enum class Outcome { ended, waiting };

struct RunResult {
  Outcome outcome;
  int exit_code;
};

// The headless host with the queued keys; standard output is the console unless redirected.
struct Host : test::HeadlessHost<QueuedKeys> {
  explicit Host(bool output_console = true) : HeadlessHost({true, output_console}) {}

  // Runs the program's start-up and the run sequence until it ends or waits for a key that
  // is not queued. A run-time error is reported as the program's top level does.
  // Where the dialogue stood when the run ended or stopped is left in dialogue.
  RunResult run() {
    static const char* const no_environment[] = {nullptr};
    runtime::Run run(con);
    try {
      const runtime::ProgramEnd end =
          runtime::run_program(run, no_environment, nullptr, solver::run_sequence);
      dialogue = run.dialogue;
      return {Outcome::ended, end.exit_code};
    } catch (const StopAtWait&) {
      dialogue = run.dialogue;
      return {Outcome::waiting, 0};
    }
  }
  runtime::Dialogue dialogue;

  // Every cell: the rows' text, all in bright white on blue.
  ::testing::AssertionResult screen_is(const std::vector<std::string>& rows) const {
    return screen_test::screen_matches(video, ExpectedScreen{.attribute = 0x1F, .rows = rows});
  }
  std::pair<int, int> position() const { return {con.screen.print_row, con.screen.print_column}; }
};

const std::string indent(14, ' ');

// The title, the explanation and the prompt for N, as rows 1..20 show them.
std::vector<std::string> title_rows(std::string_view typed_n = "") {
  return rows_at({{3, indent + "***   GAUSS-JORDAN ELIMINATION   ***"},
                  {5, indent + "         by Quillbarrowend"},
                  {8, indent + "N Linear Equations with Unknowns  X1, X2, ... XN :"},
                  {11, indent + "A11 x X1  +  A12 x X2 ... A1N x XN  =  A1(N+1)"},
                  {13, indent + "A21 x X1  +  A22 x X2 ... A2N x XN  =  A2(N+1)"},
                  {15, indent + " :    :       :    :       :    :        :"},
                  {17, indent + "AN1 x X1  +  AN2 x X2 ... ANN x XN  =  AN(N+1)"},
                  {20, indent + "NUMBER OF UNKNOWNS ( N ) = ? " + std::string(typed_n)}});
}

std::vector<std::string> with_row(std::vector<std::string> rows, int row, std::string text) {
  if (rows.size() < static_cast<std::size_t>(row)) rows.resize(static_cast<std::size_t>(row));
  rows[static_cast<std::size_t>(row - 1)] = std::move(text);
  return rows;
}

// The lines typed for the first rows of the identity system of n unknowns with right-hand
// sides 1..n (all its rows when rows is absent).
std::string identity_lines(int n, int rows = 0) {
  std::string typed;
  for (int i = 1; i <= (rows ? rows : n); ++i) {
    for (int j = 1; j <= n; ++j) typed += (i == j ? "1\r" : "0\r");
    typed += std::to_string(i) + "\r";
  }
  return typed;
}

TEST(RunSequenceTest, TitleScreenWaitsForNAfterTheQuestionMarkInColumns42And43) {
  Host host;
  EXPECT_EQ(host.run().outcome, Outcome::waiting);
  EXPECT_TRUE(host.screen_is(title_rows()));
  EXPECT_EQ(host.position(), std::make_pair(20, 44));
  EXPECT_EQ(host.video.cell(0, 19, 41).character, '?');
  EXPECT_EQ(host.video.cell(0, 19, 42).character, ' ');
}

// Each coefficient prompt stands alone on row 23; rows 1-22 keep the title and the entry of
// N, rows 24 and 25 stay blank.
TEST(RunSequenceTest, CoefficientPromptsShowOnRow23AndKeepRows1To22) {
  struct Case {
    std::string typed;
    std::string typed_n;
    std::string row_23;
  };
  const Case cases[] = {
      {"2\r", "2", "A  1  1   =  ? "},
      {"2\r2\r1\r", "2", "A  1  3   =  ? "},
      {"2\r2\r1\r5\r", "2", "A  2  1   =  ? "},
      {"10\r" + identity_lines(10, 9), "10", "A  10  1   =  ? "},
      {"10\r" + identity_lines(10, 9) + "0\r0\r0\r0\r0\r0\r0\r0\r0\r", "10", "A  10  10   =  ? "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row_23);
    Host host;
    host.keys.type(c.typed);
    EXPECT_EQ(host.run().outcome, Outcome::waiting);
    EXPECT_TRUE(host.screen_is(with_row(title_rows(c.typed_n), 23, indent + c.row_23)));
    EXPECT_EQ(host.position(), std::make_pair(23, static_cast<int>(15 + c.row_23.size())));
  }
}

TEST(RunSequenceTest, RejectedNShowsRedoFromStartAndAskAgainBelow) {
  Host host;
  host.keys.type("abc\r");
  EXPECT_EQ(host.run().outcome, Outcome::waiting);
  EXPECT_TRUE(
      host.screen_is(with_row(with_row(title_rows("abc"), 22, "Redo from start"), 23, "? ")));
  EXPECT_EQ(host.position(), std::make_pair(23, 3));
}

TEST(RunSequenceTest, RejectedCoefficientLeavesOnlyTheQuestionMarkOnRow23) {
  Host host;
  host.keys.type("1\rx\r");
  EXPECT_EQ(host.run().outcome, Outcome::waiting);
  EXPECT_TRUE(host.screen_is(with_row(title_rows("1"), 23, "? ")));
  EXPECT_EQ(host.position(), std::make_pair(23, 3));
}

// While the run waits, the run's dialogue record names what is asked, and the line entry
// whether the line before was rejected and with which error.
TEST(RunSequenceTest, TheDialogueRecordNamesWhatIsAsked) {
  using runtime::DialogueStep;
  struct Case {
    std::string typed;
    DialogueStep step;
    std::int16_t row;
    std::int16_t column;
    std::uint16_t rejected;
    std::uint16_t error;
  };
  const Case cases[] = {
      {"", DialogueStep::entry_of_n, 0, 0, 0, 0},
      {"abc\r", DialogueStep::entry_of_n, 0, 0, 1, 0},
      {"40000\r", DialogueStep::entry_of_n, 0, 0, 1, errors::code::overflow},
      {"40000\rx\r", DialogueStep::entry_of_n, 0, 0, 2, 0},
      {"2\r", DialogueStep::coefficients, 1, 1, 0, 0},
      {"2\r2\r1\r5\r", DialogueStep::coefficients, 2, 1, 0, 0},
      {"2\r2\r1x\r", DialogueStep::coefficients, 1, 2, 1, 0},
      {"2\r2\r1x\r1\r", DialogueStep::coefficients, 1, 3, 0, 0},
      {"2\r2\r1\r5\r1\r3\r1E999\r", DialogueStep::coefficients, 2, 3, 1, errors::code::overflow},
      {"1\r4\r2\r", DialogueStep::key_wait, 1, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Host host;
    host.keys.type(c.typed);
    EXPECT_EQ(host.run().outcome, Outcome::waiting);
    EXPECT_EQ(host.dialogue.step, c.step);
    if (c.step == DialogueStep::coefficients) {
      EXPECT_EQ(host.dialogue.row, c.row);
      EXPECT_EQ(host.dialogue.column, c.column);
    }
    if (c.step != DialogueStep::key_wait) {
      EXPECT_EQ(host.con.line_entry.rejected_lines, c.rejected);
      EXPECT_EQ(host.con.line_entry.rejection_error, c.error);
    }
  }
}

// The screens at the key wait; the key queued last ends it, exit code 0, and the screen keeps
// the dialogue.
TEST(RunSequenceTest, ResultScreensAtTheKeyWait) {
  const std::string closing = indent + "( Press any key to exit ... )";
  std::vector<std::string> eleven;
  for (int i = 1; i <= 11; ++i)
    eleven = with_row(eleven, 2 * i - 1,
                      indent + "X " + std::to_string(i) + "   =   " + std::to_string(i) + " ");
  struct Case {
    std::string name;
    std::string typed;
    std::vector<std::string> rows;
    std::pair<int, int> final_position;
  };
  const Case cases[] = {
      {"N = 2",
       "2\r2\r1\r5\r1\r3\r10\r",
       rows_at({{2, indent + "X 1   =   1 "}, {4, indent + "X 2   =   3 "}, {6, closing}}),
       {8, 1}},
      {"N = 1", "1\r4\r2\r", rows_at({{2, indent + "X 1   =   .5 "}, {4, closing}}), {6, 1}},
      {"N = 0", "0\r", rows_at({{2, closing}}), {4, 1}},
      {"negative and inexact values",
       "2\r3\r0\r1\r0\r2\r-5\r",
       rows_at({{2, indent + "X 1   =   .3333333333333333 "},
                {4, indent + "X 2   =  -2.5 "},
                {6, closing}}),
       {8, 1}},
      {"zero diagonal",
       "2\r0\r1\r1\r1\r0\r2\r",
       rows_at({{2, indent + "COEFFICIENT  A  1  1  = 0"},
                {4, indent + "CHANGE ROWS AND START OVER ..."},
                {8, closing}}),
       {10, 1}},
      {"zero diagonal found first at 2",
       "3\r1\r2\r3\r4\r5\r0\r6\r7\r8\r9\r0\r10\r",
       rows_at({{2, indent + "COEFFICIENT  A  2  2  = 0"},
                {4, indent + "CHANGE ROWS AND START OVER ..."},
                {8, closing}}),
       {10, 1}},
      {"N = 11 scrolls once", "11\r" + identity_lines(11), with_row(eleven, 23, closing), {25, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    host.keys.type(c.typed);
    host.keys.type("x");
    const RunResult result = host.run();
    EXPECT_EQ(result.outcome, Outcome::ended);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(host.keys.pending(), 0u);
    EXPECT_TRUE(host.screen_is(c.rows));
    EXPECT_EQ(host.position(), c.final_position);
  }
}

TEST(RunSequenceTest, KeyWaitDropsCtrlBreakAndGoesOn) {
  Host host;
  host.keys.type("0\r");
  host.keys.push(0x0000);  // Ctrl-Break
  EXPECT_EQ(host.run().outcome, Outcome::waiting);
  EXPECT_EQ(host.keys.pending(), 0u);
}

// Failures end the run with a report whose address names the call site.
TEST(RunSequenceTest, FailuresReportTheirCallSite) {
  struct Case {
    std::string typed;
    std::string report;
  };
  const Case cases[] = {
      {"-1\r", "\r\nSubscript out of range in module MTXSOLVE at address 0F3A:0169\r\n"},
      {"90\r", "\r\nSubscript out of range in module MTXSOLVE at address 0F3A:0169\r\n"},
      {"2\r1\r1\r3\r1\r1\r5\r", "\r\nOverflow in module MTXSOLVE at address 0F3A:028B\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Host host(false);
    host.keys.type(c.typed);
    const RunResult result = host.run();
    EXPECT_EQ(result.outcome, Outcome::ended);
    EXPECT_EQ(result.exit_code, 0);
    const std::string& output = host.handles.output;
    ASSERT_GE(output.size(), c.report.size());
    EXPECT_EQ(output.substr(output.size() - c.report.size()), c.report);
  }
}

}  // namespace
