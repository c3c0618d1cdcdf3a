// The logical screen: cells, the print position, the print window, colours, control codes,
// the key line, and the path of printed characters to the screen or to redirected standard
// output. Rows and columns are 1-based.
//
// While standard output is not the console, put_char, put_chars and new_line write to it
// (codes 13 and 10 each as the pair 13, 10; nothing wraps) and keep the counted column, which
// the print position query returns; the print window calls do nothing, while colours and
// clears still act on the screen. The echo of line entry (while line entry is in progress)
// always goes to the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace console {

struct Console;

struct ScreenState {
  std::uint8_t rows = 25;
  std::uint8_t width = 80;
  std::uint8_t window_top = 1;
  std::uint8_t window_bottom = 24;
  std::uint8_t print_row = 1;
  std::uint8_t print_column = 1;  // 1..width+1; width+1: the wrap is owed
  std::uint8_t attribute = 0x07;
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  std::uint8_t border = 0;
  bool key_line_shown = false;
  bool line_entry_in_progress = false;
  bool output_is_console = true;
  std::uint8_t counted_column = 1;  // redirected output; stays at 255 on longer lines
  bool prefix_pending = false;      // an FFh prefix was written during line entry
};

// Absent arguments keep the current values; at least one must be given. Out-of-range values
// raise "Illegal function call" and change nothing.
void set_colours(Console& con, std::optional<int> foreground, std::optional<int> background = {},
                 std::optional<int> border = {});
void clear_screen(Console& con);
void set_print_window(Console& con, int top, int bottom);
void reset_print_window(Console& con);
// Writes one character code at the print position, or performs it if it is a control code
// (7 bell, 9 tab, 10 and 13 line end, 11 home, 12 clear, 28-31 moves; the other codes below
// 32 show as glyphs). A character written when the column is width+1 first takes the owed
// wrap. While line entry is in progress every code but 13 is a glyph, and FFh is a prefix:
// FFh FFh shows the glyph FFh, FFh with 7, 9-13 or 28-31 performs that code, FFh 08h is a
// backspace that blanks the cell left of the print position, FFh 15h toggles the key line,
// and any other code after FFh writes nothing.
void put_char(Console& con, std::uint8_t code);
// Writes a run of printable codes that fits on the current line as one cell-run write;
// otherwise code by code through put_char. Same screen either way.
void put_chars(Console& con, const std::uint8_t* codes, std::size_t count);
// put_chars for a text that the caller knows to hold none of the codes 9..13 (TAB, LF, VT,
// FF, CR): a number text, blanks, a typed line. Redirected output then only counts it, so it
// goes out whole without the search for those codes; the screen takes it as put_chars does.
void put_chars_without_line_codes(Console& con, const std::uint8_t* codes, std::size_t count);
void new_line(Console& con);
// put_chars_without_line_codes and then new_line (the typed line that the entry statement's
// line end follows).
void put_chars_and_line_end(Console& con, const std::uint8_t* codes, std::size_t count);
// The line end on the screen, also while standard output is redirected: the entry
// statement's line end after a line that was echoed on the screen.
void new_line_on_screen(Console& con);
// The move of new_line without scrolling or writing (after a report's line end).
void advance_row(Console& con);
void toggle_key_line(Console& con);
// The last row as a clear leaves it: the key line drawn when shown, else blanked in the
// attribute.
void draw_last_row(Console& con);

// The print position as offsets from the top left, both 0-based (ScreenState counts from 1):
// column 0..width (the counted column - 1 when output is redirected), row 0..rows - 1; and
// the width of the line.
struct PrintPosition {
  int column = 0;
  int row = 0;
  int width = 80;
};
PrintPosition print_position(const Console& con);
// The column of print_position alone (0-based), for the layout rules of print items.
inline int print_column(const ScreenState& s) {
  return (s.output_is_console ? s.print_column : s.counted_column) - 1;
}

}  // namespace console
