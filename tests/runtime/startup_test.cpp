/*
 * Checks what start-up leaves behind and how a run comes to its end. Each test builds its own
 * headless host, calls start_up on the host's console, then reads back the screen, the redirected
 * output, the handle flags or the selected engine. The exit tests go on to run an ending on
 * host.run and swap in a key source that counts reads and discards, so a key wait shows up as a
 * number. The engine selection lives outside the host, so tests that force the software engine put
 * the coprocessor back themselves.
 */
#include "runtime/startup.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/screen.h"
#include "fp/extended.h"
#include "runtime/reports.h"
#include "runtime/runtime_host.h"

namespace {

using runtime_test::exit_code_of;
using runtime_test::raised_by;
using runtime_test::RuntimeHost;

struct No87Case {
  std::vector<const char*> environment;
  const char* output;  // what start-up writes to standard output
  bool software_forced;
};

// Only an entry whose name is exactly NO87, in capitals and directly followed by '=', counts.
// Leading blanks of the value are dropped, but a tab and trailing blanks stay: "NO87= a b  "
// writes "a b  " and a line end. A value that is empty or all blanks writes nothing, not even the
// line end, yet still forces the software engine.
TEST(StartUpTest, No87ForcesTheSoftwareEngineAndWritesItsValue) {
  const No87Case cases[] = {
      {{"PATH=/bin", "NO87=   Coprocessor ignored", "HOME=/"}, "Coprocessor ignored\r\n", true},
      {{"NO87= a b  "}, "a b  \r\n", true},
      {{"NO87="}, "", true},
      {{"NO87=    "}, "", true},
      {{"NO87=\tx"}, "\tx\r\n", true},
      {{"no87=x"}, "", false},
      {{"No87=x"}, "", false},
      {{"NO87"}, "", false},
      {{"NO87X=x"}, "", false},
      {{"XNO87=x"}, "", false},
      {{}, "", false},
  };
  for (const No87Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<const char*> environment = c.environment;
    // start_up receives no length, so the null pointer marks the end of the list. In the case
    // without entries it is the only element.
    environment.push_back(nullptr);
    RuntimeHost host(false, false);
    // The selection outlasts the host of the previous case; without this reset a software choice
    // made there would make the later unforced cases fail.
    fp::select_engine(fp::Engine::coprocessor);
    runtime::start_up(host.con, environment.data(), nullptr);
    EXPECT_EQ(host.handles.output, c.output);
    // On a machine without a coprocessor the software engine is expected in every case, whatever
    // the environment says.
    const fp::Engine expected = c.software_forced || !fp::coprocessor_available()
                                    ? fp::Engine::software
                                    : fp::Engine::coprocessor;
    EXPECT_EQ(fp::selected_engine(), expected);
  }
  fp::select_engine(fp::Engine::coprocessor);
}

// With standard output on the console the NO87 text goes onto the screen found, at the
// cursor, and the console adopts the screen with the print position after it.
TEST(StartUpTest, No87TextOnTheConsoleLandsOnTheScreenFound) {
  RuntimeHost host(true, true);
  const char* environment[] = {"NO87=  hi", nullptr};
  runtime::start_up(host.con, environment, nullptr);
  EXPECT_EQ(host.row_text(1), "hi");
  // The text stands on row 1 and its line end moves the print position to row 2.
  EXPECT_EQ(host.con.screen.print_row, 2);
  fp::select_engine(fp::Engine::coprocessor);
}

class RecordingTakeover final : public runtime::ScreenTakeover {
 public:
  void take_over() override { ++calls; }
  int calls = 0;
};

TEST(StartUpTest, TakesTheTerminalOverAndReadsTheConsoleFlagsFromTheHandles) {
  for (const bool input_console : {false, true}) {
    for (const bool output_console : {false, true}) {
      RuntimeHost host(input_console, output_console);
      host.con.keyboard.extended_services = false;
      // The host's constructor has already set both flags correctly, so they are inverted here;
      // only a start_up that takes them from the handles can make the checks below hold.
      host.con.keyboard.input_is_console = !input_console;
      host.con.screen.output_is_console = !output_console;
      RecordingTakeover takeover;
      runtime::start_up(host.con, nullptr, &takeover);
      EXPECT_EQ(takeover.calls, 1);
      EXPECT_EQ(host.con.keyboard.input_is_console, input_console);
      EXPECT_EQ(host.con.screen.output_is_console, output_console);
      EXPECT_TRUE(host.con.keyboard.extended_services);
    }
  }
}

// A key source whose keys come in two lots: those typed before the "Hit any key" wait
// (typed ahead) and those typed once it waits. discard drops only what was typed ahead.
class TypedAheadKeys final : public host::KeySource {
 public:
  bool check() override { return !ahead.empty() || !later.empty(); }
  std::uint16_t read() override {
    ++reads;
    // The later lot is reached only once the typed-ahead lot is empty, so a wait that skipped
    // discard would get a typed-ahead key first.
    std::deque<std::uint16_t>& from = ahead.empty() ? later : ahead;
    if (from.empty()) {
      ADD_FAILURE() << "read with no key left";
      return 0;
    }
    const std::uint16_t word = from.front();
    from.pop_front();
    last_read = word;
    return word;
  }
  // Returns at once whatever the time given, so a test never blocks.
  bool wait(int) override { return check(); }
  void discard() override {
    ahead.clear();
    ++discards;
  }

  std::deque<std::uint16_t> ahead;
  std::deque<std::uint16_t> later;
  int reads = 0;
  int discards = 0;
  std::uint16_t last_read = 0;
};

TEST(ExitSequenceTest, HitAnyKeyWaitsForAKeyTypedAfterTheTypedAheadOnesAreDiscarded) {
  RuntimeHost<TypedAheadKeys> host(true, true);
  TypedAheadKeys& keys = host.keys;
  keys.ahead = {0x1C0D, 0x1E61, 0x0000};  // Enter, 'a', Ctrl-Break typed ahead
  keys.later = {0x3920};
  runtime::start_up(host.con, nullptr, nullptr);
  // Puts the print position at row 1, column 1, which fixes the row numbers checked below.
  console::clear_screen(host.con);
  host.run.call_site = 0x0169;
  const errors::RunError error =
      raised_by([] { errors::raise_error(errors::code::subscript_out_of_range); });
  EXPECT_EQ(exit_code_of([&] { return runtime::report_error(host.run, error); }), 0);
  EXPECT_EQ(keys.discards, 1);
  EXPECT_EQ(keys.reads, 1);
  // Had the typed-ahead keys survived, the single read would have returned 0x1C0D.
  EXPECT_EQ(keys.last_read, 0x3920);
  EXPECT_EQ(host.row_text(2), "Subscript out of range in module MTXSOLVE at address 0F3A:0169");
  EXPECT_EQ(host.row_text(3), "");
  EXPECT_EQ(host.row_text(4), "Hit any key to return to system");
  // The report's leading line end moves from row 1 to 2 and its closing one to row 3; the key
  // prompt begins with another, giving row 4, and ends with one, giving row 5.
  EXPECT_EQ(host.con.screen.print_row, 5);
  EXPECT_EQ(host.handles.output, "");
}

// A break in the middle of a typed line: "*Break*" directly behind the typed characters,
// "Hit any key to return to system" on the next row.
TEST(ExitSequenceTest, UserBreakOnTheConsoleShowsHitAnyKeyOnTheNextRow) {
  RuntimeHost<TypedAheadKeys> host(true, true);
  TypedAheadKeys& keys = host.keys;
  keys.later = {0x1C0D};
  runtime::start_up(host.con, nullptr, nullptr);
  console::clear_screen(host.con);
  const std::uint8_t typed[] = {'?', ' ', '1', '2'};
  console::put_chars(host.con, typed, sizeof typed);
  EXPECT_EQ(exit_code_of([&] { return runtime::user_break(host.run); }), 0);
  EXPECT_EQ(host.row_text(1), "? 12*Break*");
  EXPECT_EQ(host.row_text(2), "Hit any key to return to system");
  EXPECT_EQ(keys.reads, 1);
}

// Every ending and its exit code, and whether it waits for a key: only after an error or a
// break (not a start-up or fatal error), and only with both standard handles on the console.
TEST(ExitSequenceTest, ExitCodesAndKeyWaitOfEveryEnding) {
  enum class Ending { normal, report, startup_error, user_break, fatal };
  struct Case {
    Ending ending;
    bool input_console;
    bool output_console;
    int exit_code;
    bool waits;
  } cases[] = {
      {Ending::normal, true, true, 0, false},      {Ending::normal, false, false, 0, false},
      {Ending::report, true, true, 0, true},       {Ending::report, false, true, 0, false},
      {Ending::report, true, false, 0, false},     {Ending::report, false, false, 0, false},
      {Ending::user_break, true, true, 0, true},   {Ending::user_break, false, true, 0, false},
      {Ending::user_break, true, false, 0, false}, {Ending::startup_error, true, true, 0, false},
      {Ending::fatal, true, true, 255, false},     {Ending::fatal, false, false, 255, false},
  };
  for (const Case& c : cases) {
    // Packs the case into one number: a report with input redirected and output on the console
    // gives 101.
    SCOPED_TRACE(static_cast<int>(c.ending) * 100 + c.input_console * 10 + c.output_console);
    RuntimeHost<TypedAheadKeys> host(c.input_console, c.output_console);
    TypedAheadKeys& keys = host.keys;
    // One key is ready in every case, so an ending that waits can finish and one that does not
    // leaves reads at 0.
    keys.later = {0x1C0D};
    runtime::start_up(host.con, nullptr, nullptr);
    const int code = exit_code_of([&] {
      switch (c.ending) {
        case Ending::normal: return runtime::end_program(host.run);
        case Ending::report:
          host.run.call_site = 0x0270;
          return runtime::report_error(host.run, {errors::code::overflow});
        case Ending::startup_error:
          host.run.call_site = 0x0169;
          return runtime::report_error(host.run, {errors::code::dos_memory_arena_error});
        case Ending::user_break: return runtime::user_break(host.run);
        case Ending::fatal: return runtime::fatal_error(host.run, 9);
      }
      // Reached only if no case of the switch matches; -1 equals no exit code in the table, so the
      // check would fail.
      return runtime::ProgramEnd{-1};
    });
    EXPECT_EQ(code, c.exit_code);
    EXPECT_EQ(keys.reads, c.waits ? 1 : 0);
    // The prompt could land in either place depending on output_console, so both are searched.
    const bool hit_any_key_written = host.handles.output.find("Hit any key") != std::string::npos ||
                                     host.screen_shows("Hit any key");
    EXPECT_EQ(hit_any_key_written, c.waits);
  }
}

TEST(ExitSequenceTest, EndProgramClearsThePendingError) {
  RuntimeHost host(true, true);
  runtime::start_up(host.con, nullptr, nullptr);
  // Set by hand to stand for an error left over from the run; a normal end must reset it to 0,
  // whereas a report or a break leaves its code there.
  host.run.pending_error = errors::code::overflow;
  EXPECT_EQ(exit_code_of([&] { return runtime::end_program(host.run); }), 0);
  EXPECT_EQ(host.run.pending_error, 0);
}

}  // namespace
