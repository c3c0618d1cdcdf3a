// Line entry: the entry statement (prompt, "? ", one typed line, conversion, "Redo from
// start") and the line editor that reads the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/numeric_entry.h"

namespace console {

struct Console;

// Line-entry state that outlives one line (owned by the line editor).
struct LineEntryState {
  bool last_input_byte_was_cr = false;  // redirected input: an LF right after a CR is skipped
};

struct EntryTarget {
  TargetType type = TargetType::real;
  std::int16_t* integer = nullptr;  // for an integer target
  double* real = nullptr;           // for a double target
};

struct EntryOptions {
  bool no_question_mark = false;
  bool stay_on_line = false;
};

// Reads lines until one converts into every target, then stores the values. Does not return
// on a user break or at the end of redirected input (the program ends).
void entry_statement(Console& con, std::string_view prompt, EntryOptions options,
                     std::span<const EntryTarget> targets);

inline constexpr std::size_t line_limit = 255;
// Runs the line editor from the print position. Writes the line, 0-terminated, into line
// (line_limit + 1 bytes) and returns its length.
std::size_t edit_line(Console& con, std::uint8_t* line);

}  // namespace console
