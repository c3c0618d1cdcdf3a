#include "console/screen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/console.h"
#include "console/display.h"
#include "errors/run_error.h"

namespace console {

namespace {

using Action = void (*)(Console&);
using ControlTable = std::array<Action, 32>;

void illegal_function_call() { errors::raise_error(errors::code::illegal_function_call); }

bool inside_window(const ScreenState& s) {
  return s.print_row >= s.window_top && s.print_row <= s.window_bottom;
}

// A code shown as its glyph at the print position, after the owed wrap.
void write_glyph(Console& con, std::uint8_t code) {
  ScreenState& s = con.screen;
  if (s.print_column > s.width) new_line_on_screen(con);
  write_cell_run(con, {s.print_row, s.print_column}, &code, 1, s.attribute);
  ++s.print_column;
}

void bell(Console& con) { sound_bell(con); }

void tab(Console& con) {
  do write_glyph(con, ' ');
  while ((con.screen.print_column - 1) % 8 != 0);
}

void home(Console& con) {
  con.screen.print_row = con.screen.window_top;
  con.screen.print_column = 1;
}

void cursor_right(Console& con) {
  ScreenState& s = con.screen;
  if (s.print_column < s.width) {
    ++s.print_column;
  } else if (inside_window(s) && s.print_row != s.window_bottom) {
    ++s.print_row;
    s.print_column = 1;
  } else {
    s.print_column = s.width;
  }
}

void cursor_left(Console& con) {
  ScreenState& s = con.screen;
  if (s.print_column > 1) {
    --s.print_column;
  } else if (inside_window(s) && s.print_row != s.window_top) {
    --s.print_row;
    s.print_column = s.width;
  }
}

void cursor_up(Console& con) {
  ScreenState& s = con.screen;
  if (inside_window(s) && s.print_row != s.window_top) --s.print_row;
}

void cursor_down(Console& con) {
  ScreenState& s = con.screen;
  if (inside_window(s) && s.print_row != s.window_bottom) ++s.print_row;
}

// Line entry's FFh 08h: one column left, that cell blanked; nothing at column 1.
void entry_backspace(Console& con) {
  ScreenState& s = con.screen;
  if (s.print_column <= 1) return;
  --s.print_column;
  static constexpr std::uint8_t blank = ' ';
  write_cell_run(con, {s.print_row, s.print_column}, &blank, 1, s.attribute);
}

// The codes below 32 that have a function; the others show as glyphs.
constexpr ControlTable control_table = [] {
  ControlTable t{};
  t[7] = bell;
  t[9] = tab;
  t[10] = new_line;
  t[11] = home;
  t[12] = clear_screen;
  t[13] = new_line;
  t[28] = cursor_right;
  t[29] = cursor_left;
  t[30] = cursor_up;
  t[31] = cursor_down;
  return t;
}();

// What a code after the FFh prefix performs during line entry; FFh itself is a glyph and
// every code without an entry writes nothing.
constexpr ControlTable prefixed_table = [] {
  ControlTable t = control_table;
  t[8] = entry_backspace;
  t[21] = toggle_key_line;
  return t;
}();

void put_entry_char(Console& con, std::uint8_t code) {
  ScreenState& s = con.screen;
  if (s.prefix_pending) {
    s.prefix_pending = false;
    if (code == 0xFF)
      write_glyph(con, code);
    else if (code < prefixed_table.size() && prefixed_table[code] != nullptr)
      prefixed_table[code](con);
    return;
  }
  if (code == 0xFF) {
    s.prefix_pending = true;
    return;
  }
  if (code == 13) {
    new_line_on_screen(con);
    return;
  }
  write_glyph(con, code);
}

constexpr std::uint8_t line_end_bytes[2] = {13, 10};

// Codes 9 to 13 (TAB, LF, VT, FF, CR) move the counted column of redirected output; every
// other code only counts.
constexpr bool moves_counted_column(std::uint8_t code) {
  return static_cast<std::uint8_t>(code - 9) <= 4;
}

// Redirected standard output: the codes as bytes, 13 and 10 each as 13 10, written in runs.
// The counted column goes back to 1 after codes 10 to 13 and grows by one for every other
// code; TAB goes to the next stop of 8 columns, as a terminal or text viewer shows it. The
// 8-bit column stays at 255 on longer lines. Kept apart from write_to_output, whose usual
// text has none of the codes 9..13, so that its short way saves no registers.
[[gnu::noinline]] void write_redirected(Console& con, const std::uint8_t* codes,
                                        std::size_t count) {
  ScreenState& s = con.screen;
  std::size_t column = s.counted_column;
  std::size_t start = 0;  // first code not yet written
  std::size_t i = 0;
  while (i < count) {
    // A run of codes outside 9..13 only counts.
    std::size_t end = i;
    while (end < count && !moves_counted_column(codes[end])) ++end;
    column += end - i;
    if (end == count) break;
    const std::uint8_t code = codes[end];
    if (code == 9) {
      column = (std::min<std::size_t>(column, 255) - 1) / 8 * 8 + 9;
    } else {
      column = 1;
      if (code == 10 || code == 13) {
        if (end > start) con.handles.write(codes + start, end - start);
        con.handles.write(line_end_bytes, sizeof line_end_bytes);
        start = end + 1;
      }
    }
    i = end + 1;
  }
  if (count > start) con.handles.write(codes + start, count - start);
  s.counted_column = static_cast<std::uint8_t>(std::min<std::size_t>(column, 255));
}

// Codes of which none is 9..13 on redirected output: they only count, and go out as they
// are in one write, just as write_redirected's loop takes them as one run.
void write_plain(Console& con, const std::uint8_t* codes, std::size_t count) {
  if (count == 0) return;
  con.handles.write(codes, count);
  ScreenState& s = con.screen;
  s.counted_column =
      static_cast<std::uint8_t>(std::min<std::size_t>(s.counted_column + count, 255));
}

// Redirected output: the usual text, without the codes 9..13, by write_plain; any other text
// by write_redirected's loop. The print path's short ways (this one, number texts with their
// blank in place, the typed line without the search for codes) take the output of a
// coefficient in well under half the instructions (bench/NOTES.md).
void write_to_output(Console& con, const std::uint8_t* codes, std::size_t count) {
  std::size_t plain = 0;
  while (plain < count && !moves_counted_column(codes[plain])) ++plain;
  if (plain == count)
    write_plain(con, codes, count);
  else
    write_redirected(con, codes, count);
}

// Code 13 on redirected output, as write_redirected's loop writes it: CR LF, column 1.
void write_line_end(Console& con) {
  con.handles.write(line_end_bytes, sizeof line_end_bytes);
  con.screen.counted_column = 1;
}

// Printed text goes to redirected standard output; the echo of line entry always goes to the
// screen (the line editor writes nothing while both standard handles are redirected).
bool to_redirected_output(const ScreenState& s) {
  return !s.output_is_console && !s.line_entry_in_progress;
}

// Whether a code goes to the screen as a plain glyph, with no function and no prefix.
bool plain_glyph(const ScreenState& s, std::uint8_t code) {
  if (s.line_entry_in_progress) return code != 13 && code != 0xFF;
  return code >= control_table.size() || control_table[code] == nullptr;
}

// put_chars on the screen, apart from the redirected case, which so stays short.
[[gnu::noinline]] void put_chars_on_screen(Console& con, const std::uint8_t* codes,
                                           std::size_t count) {
  ScreenState& s = con.screen;
  std::size_t i = 0;
  while (i < count) {
    // The longest run of plain glyphs from here that fits in the rest of the row.
    const std::size_t room = s.print_column > s.width ? 0 : s.width - s.print_column + 1u;
    std::size_t run = 0;
    if (!s.prefix_pending)
      while (run < room && i + run < count && plain_glyph(s, codes[i + run])) ++run;
    if (run == 0) {
      put_char(con, codes[i++]);
      continue;
    }
    write_cell_run(con, {s.print_row, s.print_column}, codes + i, static_cast<int>(run),
                   s.attribute);
    s.print_column = static_cast<std::uint8_t>(s.print_column + run);
    i += run;
  }
}

void draw_key_line(Console& con) {
  ScreenState& s = con.screen;
  std::array<std::uint8_t, 80> line{};
  line.fill(' ');
  const int keys = std::min<int>(s.width, line.size()) / 8;  // the width is 40 or 80
  for (int k = 1; k <= keys; ++k) {
    const std::size_t at = static_cast<std::size_t>(8 * (k - 1));
    if (k >= 10) {
      line[at] = static_cast<std::uint8_t>('0' + k / 10);
      line[at + 1] = static_cast<std::uint8_t>('0' + k % 10);
    } else {
      line[at] = static_cast<std::uint8_t>('0' + k);
    }
  }
  const std::uint8_t row = s.print_row;
  const std::uint8_t column = s.print_column;
  write_cell_run(con, {s.rows, 1}, line.data(), s.width, s.attribute);
  s.print_row = row;
  s.print_column = column;
}

}  // namespace

void set_colours(Console& con, std::optional<int> foreground, std::optional<int> background,
                 std::optional<int> border) {
  ScreenState& s = con.screen;
  const DisplayState& d = con.display;
  if (!foreground && !background && !border) illegal_function_call();
  const int fore = foreground.value_or(s.foreground);
  int back = background.value_or(s.background);
  const int edge = border.value_or(s.border);
  if (fore < 0 || fore > 31 || back < 0 || back > 15 || edge < 0 || edge > 15)
    illegal_function_call();

  if (d.mode.variant == TextVariant::monochrome80 && d.adapter == AdapterKind::ega &&
      !((fore & 7) == 0 && (back & 7) == 7))
    back = 0;
  s.attribute = static_cast<std::uint8_t>((back & 7) * 16 + (fore & 15) + (fore >= 16 ? 128 : 0));
  s.foreground = static_cast<std::uint8_t>(fore);
  s.background = static_cast<std::uint8_t>(back);

  if (d.display == DisplayKind::monochrome || d.display == DisplayKind::cga_colour) {
    s.border = static_cast<std::uint8_t>(edge);
    set_border_colour(con, static_cast<std::uint8_t>(edge + (back >= 8 ? 16 : 0)));
  }
}

void clear_screen(Console& con) {
  ScreenState& s = con.screen;
  blank_rectangle(con, {s.window_top}, {s.window_bottom}, s.attribute);
  draw_last_row(con);
  home(con);
}

void set_print_window(Console& con, int top, int bottom) {
  ScreenState& s = con.screen;
  if (!s.output_is_console) return;
  const int last = s.key_line_shown ? s.rows - 1 : s.rows;
  if (top < 1 || top > bottom || bottom > last) illegal_function_call();
  s.window_top = static_cast<std::uint8_t>(top);
  s.window_bottom = static_cast<std::uint8_t>(bottom);
  home(con);
}

void reset_print_window(Console& con) {
  ScreenState& s = con.screen;
  if (!s.output_is_console) return;
  s.window_top = 1;
  s.window_bottom = static_cast<std::uint8_t>(s.key_line_shown ? s.rows - 1 : s.rows);
  home(con);
}

void put_char(Console& con, std::uint8_t code) {
  const ScreenState& s = con.screen;
  if (to_redirected_output(s)) {
    if (code == 13)
      write_line_end(con);
    else
      write_to_output(con, &code, 1);
  } else if (s.line_entry_in_progress) {
    put_entry_char(con, code);
  } else if (code < control_table.size() && control_table[code] != nullptr) {
    control_table[code](con);
  } else {
    write_glyph(con, code);
  }
}

void put_chars(Console& con, const std::uint8_t* codes, std::size_t count) {
  if (to_redirected_output(con.screen)) {
    write_to_output(con, codes, count);
    return;
  }
  put_chars_on_screen(con, codes, count);
}

void put_chars_without_line_codes(Console& con, const std::uint8_t* codes, std::size_t count) {
  if (to_redirected_output(con.screen))
    write_plain(con, codes, count);
  else
    put_chars_on_screen(con, codes, count);
}

void put_chars_and_line_end(Console& con, const std::uint8_t* codes, std::size_t count) {
  put_chars_without_line_codes(con, codes, count);
  new_line(con);
}

void new_line(Console& con) {
  if (to_redirected_output(con.screen)) {
    write_line_end(con);
    return;
  }
  new_line_on_screen(con);
}

void new_line_on_screen(Console& con) {
  ScreenState& s = con.screen;
  s.print_column = 1;
  if (s.print_row == s.rows) s.print_row = s.window_bottom;
  if (s.print_row == s.window_bottom)
    scroll_rectangle(con, {s.window_top}, {s.window_bottom}, s.attribute);
  else
    ++s.print_row;
}

void advance_row(Console& con) {
  ScreenState& s = con.screen;
  s.counted_column = 1;
  s.print_column = 1;
  if (s.print_row == s.rows) s.print_row = s.window_bottom;
  if (s.print_row != s.window_bottom) ++s.print_row;
}

void toggle_key_line(Console& con) {
  ScreenState& s = con.screen;
  s.key_line_shown = !s.key_line_shown;
  draw_last_row(con);
}

void draw_last_row(Console& con) {
  ScreenState& s = con.screen;
  if (s.key_line_shown)
    draw_key_line(con);
  else
    blank_row(con, {s.rows}, s.attribute);
}

PrintPosition print_position(const Console& con) {
  const ScreenState& s = con.screen;
  return {print_column(s), s.print_row - 1, s.width};
}

}  // namespace console
