#include "solver/run_sequence.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/console.h"
#include "console/display.h"
#include "console/keyboard.h"
#include "console/line_entry.h"
#include "console/print.h"
#include "console/screen.h"
#include "fp/extended.h"
#include "runtime/reports.h"
#include "runtime/run.h"
#include "solver/matrix.h"

namespace solver {

namespace {

using console::Console;
using console::Separator;

// The title and the explanation, each line after its empty lines. Every line is indented to
// column 15, the second print zone.
struct TitleLine {
  int empty_lines_before;
  std::string_view text;
};
constexpr std::array title_lines{
    TitleLine{2, "***   GAUSS-JORDAN ELIMINATION   ***"},
    TitleLine{1, "         by Quillbarrowend"},
    TitleLine{2, "N Linear Equations with Unknowns  X1, X2, ... XN :"},
    TitleLine{2, "A11 x X1  +  A12 x X2 ... A1N x XN  =  A1(N+1)"},
    TitleLine{1, "A21 x X1  +  A22 x X2 ... A2N x XN  =  A2(N+1)"},
    TitleLine{1, " :    :       :    :       :    :        :"},
    TitleLine{1, "AN1 x X1  +  AN2 x X2 ... ANN x XN  =  AN(N+1)"},
};
constexpr int empty_lines_before_n = 2;
constexpr std::string_view n_prompt = "NUMBER OF UNKNOWNS ( N ) = ";
constexpr std::string_view coefficient_start = "A ";
constexpr std::string_view equals = "  =  ";
constexpr std::string_view zero_start = "COEFFICIENT  A ";
constexpr std::string_view zero_end = " = 0";
constexpr std::string_view zero_advice = "CHANGE ROWS AND START OVER ...";
constexpr std::string_view result_start = "X";
constexpr std::string_view closing_prompt = "( Press any key to exit ... )";

// The one-row print window of the coefficient entry.
constexpr int entry_row = 23;

// An empty line: the empty string item with a line end.
void newline(Console& con) { console::print_string_item(con, "", Separator::line_end); }
// To column 15: the empty string item with a comma.
void indent(Console& con) { console::print_string_item(con, "", Separator::comma); }

void screen_set_up(runtime::Run& run) {
  Console& con = run.con;
  run.call_site = call_site::select_text_mode;
  console::select_text_mode(con, 0);
  run.call_site = call_site::set_colours;
  console::set_colours(con, 15, 1, 0);
  console::clear_screen(con);
  run.call_site = call_site::set_width;
  console::set_width(con, 80);
}

void title_and_explanation(Console& con) {
  for (const TitleLine& line : title_lines) {
    for (int k = 0; k < line.empty_lines_before; ++k) newline(con);
    indent(con);
    console::print_string_item(con, line.text, Separator::line_end);
  }
  for (int k = 0; k < empty_lines_before_n; ++k) newline(con);
  indent(con);
  console::print_string_item(con, n_prompt, Separator::semicolon);
}

// One entry statement with the empty prompt and one target.
void enter(Console& con, const console::EntryTarget& target) {
  console::entry_statement(con, "", console::EntryOptions{}, std::span(&target, 1));
}

std::int16_t entry_of_n(runtime::Run& run) {
  std::int16_t n = 0;
  run.dialogue.step = runtime::DialogueStep::entry_of_n;
  run.call_site = call_site::entry_of_n;
  enter(run.con, console::EntryTarget{console::TargetType::integer, &n, nullptr});
  return n;
}

// The row counter is a single: it starts at 1, grows by 1 and runs while it is not greater
// than N as a single. Each of its stored results is followed by the wait for the unit.
template <typename Operation>
auto waited(Operation operation) {
  fp::clear_flags();
  const auto result = operation();
  runtime::check_fp_exceptions(fp::flags());
  return result;
}

float single_of(std::int16_t value) {
  return waited([&] { return fp::to_single(fp::from_int16(value)); });
}

float next_row(float row) {
  return waited([&] { return fp::to_single(fp::add(fp::from_single(row), fp::from_int16(1))); });
}

bool row_within(float row, float limit) {
  return fp::compare(fp::from_single(row), fp::from_single(limit)) != fp::Ordering::greater;
}

// The matrix row that the counter selects: rounded to the nearest integer.
std::int16_t row_index(float row) {
  return waited([&] { return fp::to_int16(fp::from_single(row)); });
}

void entry_of_coefficients(runtime::Run& run, Matrix& a) {
  Console& con = run.con;
  run.dialogue.step = runtime::DialogueStep::coefficients;
  run.call_site = call_site::row_counter;
  const float limit = single_of(a.n);
  for (float row = single_of(1); row_within(row, limit); row = next_row(row)) {
    const std::int16_t i = row_index(row);
    for (std::int16_t j = 1; j <= a.column_count; ++j) {
      indent(con);
      console::print_string_item(con, coefficient_start, Separator::semicolon);
      console::print_number_item(con, row, Separator::semicolon);
      console::print_number_item(con, j, Separator::semicolon);
      console::print_string_item(con, equals, Separator::semicolon);
      double value = 0;
      run.dialogue.row = i;
      run.dialogue.column = j;
      run.call_site = call_site::entry_of_coefficient;
      enter(con, console::EntryTarget{console::TargetType::real, nullptr, &value});
      store(a, i, j, value);
    }
    run.call_site = call_site::row_counter;
  }
}

void zero_diagonal_message(Console& con, std::int16_t k) {
  newline(con);
  indent(con);
  console::print_string_item(con, zero_start, Separator::semicolon);
  console::print_number_item(con, k, Separator::semicolon);
  console::print_number_item(con, k, Separator::semicolon);
  console::print_string_item(con, zero_end, Separator::line_end);
  newline(con);
  indent(con);
  console::print_string_item(con, zero_advice, Separator::line_end);
  newline(con);
  newline(con);
}

void result_lines(Console& con, const Matrix& a) {
  for (std::int16_t i = 1; i <= a.n; ++i) {
    newline(con);
    indent(con);
    console::print_string_item(con, result_start, Separator::semicolon);
    console::print_number_item(con, i, Separator::semicolon);
    console::print_string_item(con, equals, Separator::semicolon);
    console::print_number_item(con, unknown(a, i), Separator::line_end);
  }
}

void closing(Console& con) {
  newline(con);
  indent(con);
  console::print_string_item(con, closing_prompt, Separator::line_end);
  newline(con);
}

// Polls until a key text is there or redirected input has ended. Neither clears earlier keys
// nor looks at the key.
void key_wait(runtime::Run& run) {
  run.call_site = call_site::key_wait;
  run.dialogue.step = runtime::DialogueStep::key_wait;
  console::KeyText key{};
  do {
    key = console::key_poll(run.con);
  } while (key.length == 0 && !key.end_of_input);
}

}  // namespace

void run_sequence(runtime::Run& run) {
  Console& con = run.con;
  screen_set_up(run);
  title_and_explanation(con);
  const std::int16_t n = entry_of_n(run);

  // The matrix lives until the program ends: no path leaves this frame but an ending.
  Matrix a;
  run.call_site = call_site::dimension_array;
  create_matrix(a, n);

  run.call_site = call_site::set_print_window;
  console::set_print_window(con, entry_row, entry_row);
  entry_of_coefficients(run, a);

  run.dialogue.step = runtime::DialogueStep::results;
  console::reset_print_window(con);
  console::clear_screen(con);
  if (const int k = diagonal_check(a); k != 0) {
    zero_diagonal_message(con, static_cast<std::int16_t>(k));
  } else {
    eliminate(a, run.call_site);
    result_lines(con, a);
  }
  closing(con);
  key_wait(run);
}

}  // namespace solver
