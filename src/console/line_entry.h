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

inline constexpr std::size_t line_limit = 255;  // characters in one typed line
inline constexpr std::size_t group_limit = 16;  // typed characters applied as one group

// Line-entry state: one instance in the console, fixed areas only.
struct LineEntryState {
  bool last_input_byte_was_cr = false;  // redirected input: an LF right after a CR is skipped

  // The line editor's state, reset at the start of every line. The line itself is the
  // caller's buffer (edit_line's argument).
  std::uint16_t length = 0;  // 0..line_limit
  std::uint16_t cursor = 0;  // 0..length; length: after the last character
  bool insert_mode = false;
  std::uint8_t pending[group_limit] = {};  // typed characters not yet applied to the line
  std::uint8_t pending_count = 0;
  bool done = false;  // set by Enter
  // Remembered before each edit for the redraw that follows it.
  std::uint16_t old_cursor = 0;
  std::uint16_t old_length = 0;
  std::uint16_t redraw_start = 0;
  // Redraws since the console was made (a measure of how typed-ahead keys are grouped).
  std::uint64_t redraws = 0;

  // The entry statement's line, and the values converted from it, held until every target
  // has converted. A line holds at most line_limit + 1 values (all empty, between commas),
  // so a line with more targets is rejected before its values overrun the area.
  std::uint8_t entered[line_limit + 1] = {};
  struct Value {
    std::int16_t integer;
    double real;
  };
  Value values[line_limit + 1] = {};

  // The lines the entry statement in progress has rejected with "Redo from start" (0 at
  // its start, counting no further than 65535), and the message code of the last one's
  // conversion error (0: the line did not convert, no error was raised). Read by a host that
  // tells the user why the question is asked again (the page's hint line).
  std::uint16_t rejected_lines = 0;
  std::uint16_t rejection_error = 0;
};

// Thrown by the line editor on Ctrl-C or Ctrl-Break, the line left with the cursor after its
// last character: the run's top level ends the program with the user break.
struct UserBreak {};

struct EntryTarget {
  TargetType type = TargetType::real;
  std::int16_t* integer = nullptr;  // for an integer target
  double* real = nullptr;           // for a double target
};

struct EntryOptions {
  bool no_question_mark = false;
  bool stay_on_line = false;
};

// Writes the prompt and "? " at the print position (character by character, wrapping at the
// right edge, no fit rule), reads a line with edit_line, writes the line end, and converts
// the line into one value per target with scan_value: values are separated by "," and the
// last one must end the line. Only when every target converts are the values stored. A
// conversion error writes a line end and its message; any rejected line then gets a line
// end, "Redo from start" and a line end, and the statement starts over with the prompt.
// On a user break UserBreak is thrown, at the end of redirected input "Input past end of
// file" raised.
//
//   "? abc"  ->  "", "Redo from start", "? "        (one integer target)
//   "? 40000" -> "", "Overflow", "Redo from start", "? "
void entry_statement(Console& con, std::string_view prompt, EntryOptions options,
                     std::span<const EntryTarget> targets);

// Runs the line editor from the print position: overwrite and insert modes, word moves,
// erase commands, the bell for refused keys, Ctrl-T for the key line, Ctrl-C / Ctrl-Break
// for the user break (throws UserBreak). Writes the line, 0-terminated, into line
// (line_limit + 1 bytes) and returns its length. The print position is left after the last
// character of the line. With standard input redirected the keys are its bytes: a CR ends
// the line, and so does an LF that does not directly follow a CR; at the end of the input
// "Input past end of file" is raised, on a read error "Device I/O error".
std::size_t edit_line(Console& con, std::uint8_t* line);

namespace detail {
// edit_line with every byte of redirected input taken through the key path, as a key from
// the keyboard is: the reference for edit_line's short way with both handles redirected.
std::size_t edit_line_key_by_key(Console& con, std::uint8_t* line);
}  // namespace detail

}  // namespace console
