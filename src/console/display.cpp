/*
 * Keeps the record of the text mode in step with the host's video and carries out drawing on the
 * working page. console_start only reads the screen and notes what is owed; settle_adoption pays
 * that at the first drawing call and marks the screen used, which is what lets console_exit
 * restore it. Mode changes go through mode_record, which derives a record, and load_mode_record,
 * which installs it and resets the print window. The functions share con.display and con.screen,
 * so a record must be loaded before anything that depends on its rows, width or variant.
 */
#include "console/display.h"

#include <algorithm>
#include <array>

#include "console/console.h"
#include "errors/run_error.h"

namespace console {

namespace {

using Palette = std::array<std::uint8_t, 16>;

// The palette registers loaded on an EGA or VGA, by display.
constexpr Palette ega_text_palette{0,    1,    2,    3,    4,    5,    0x14, 7,
                                   0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr Palette cga_type_palette{0,    1,    2,    3,    4,    5,    6,    7,
                                   0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
constexpr Palette monochrome_palette{0, 8,    8,    8,    8,    8,    8,    8,
                                     0, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};

// The text-mode variants, in the order of TextVariant: columns, the BIOS mode with the
// colour switch off and on, and the text memory that holds the pages.
struct VariantRow {
  std::uint8_t columns;
  std::uint8_t plain_mode;
  std::uint8_t colour_mode;
  int memory;
};
constexpr std::array<VariantRow, 3> variant_rows{{
    {40, 0, 1, 16 * 1024},
    {80, 2, 3, 16 * 1024},
    {80, 7, 7, 4 * 1024},
}};

bool monochrome_display(DisplayKind display) {
  return display == DisplayKind::monochrome || display == DisplayKind::analogue_monochrome;
}

bool ega_or_vga(AdapterKind adapter) {
  return adapter == AdapterKind::ega || adapter == AdapterKind::vga;
}

// Modes 4 to 6 and those above 7 count as graphics: console_start replaces them with a text mode,
// and console_exit does not bring them back.
bool text_bios_mode(std::uint8_t bios_mode) { return bios_mode <= 3 || bios_mode == 7; }

void illegal_function_call() { errors::raise_error(errors::code::illegal_function_call); }

// The print window back to rows 1..R-1 for the mode's rows and width.
void reset_geometry(Console& con) {
  // The last row stays outside the window: with 25 rows the window is 1 to 24, and draw_last_row
  // looks after row 25.
  ScreenState& s = con.screen;
  s.rows = con.display.mode.rows;
  s.width = con.display.mode.columns;
  s.window_top = 1;
  s.window_bottom = static_cast<std::uint8_t>(s.rows - 1);
}

// Changes only the console's own state; the caller sends the mode to the video. Only set_width
// keeps the colours, the others go back to 7 on 0.
void load_mode_record(Console& con, const ModeRecord& record, bool keep_colours) {
  con.display.mode = record;
  reset_geometry(con);
  if (!keep_colours) {
    con.screen.foreground = 7;
    con.screen.background = 0;
    con.screen.attribute = 0x07;
  }
}

void load_palette(Console& con) {
  const DisplayState& d = con.display;
  if (!ega_or_vga(d.adapter)) return;
  // The variant is tested before the display kind, so a monochrome mode gets its own palette on a
  // colour display too.
  const Palette& palette = d.mode.variant == TextVariant::monochrome80 ? monochrome_palette
                           : d.display == DisplayKind::cga_colour      ? cga_type_palette
                                                                       : ega_text_palette;
  std::array<std::uint8_t, 17> registers{};
  for (std::size_t i = 0; i < palette.size(); ++i) registers[i] = palette[i];
  // The border travels as the seventeenth register, so each palette load also sets it again from
  // the screen state.
  registers[16] = con.screen.border;
  con.video.load_palette(registers);
}

void set_print_position(ScreenState& s, ScreenPosition at) {
  s.print_row = static_cast<std::uint8_t>(at.row);
  s.print_column = static_cast<std::uint8_t>(at.column);
}

host::CursorPosition print_cursor(const Console& con) {
  return video_position({con.screen.print_row, con.screen.print_column});
}

// Scrolls the rows top..bottom of the working page up by lines (0: blanks them).
void scroll_rows(Console& con, ScreenRow top, ScreenRow bottom, int lines, std::uint8_t attribute) {
  con.video.scroll_up(con.display.working_page, video_row(top), video_row(bottom), lines,
                      attribute);
}

// Scrolls the rows top..bottom up by one, the freed row blanked (top == bottom blanks the row).
void scroll_by_one(Console& con, ScreenRow top, ScreenRow bottom, std::uint8_t attribute) {
  scroll_rows(con, top, bottom, top.number == bottom.number ? 0 : 1, attribute);
}

// The shape is recorded as well as sent, since hide_cursor compares against the record to skip a
// repeat.
void send_cursor_shape(Console& con, host::CursorShape shape) {
  con.video.set_cursor_shape(shape);
  con.display.cursor_shape = shape;
}

// Settles what the adoption left owed (the mode set, the scroll, the palette, the hidden
// cursor) at the first display operation; from then on, never again.
void settle_adoption(Console& con) {
  DisplayState& d = con.display;
  if (d.screen_used) return;
  // Set before the work starts, because hide_cursor below calls this function again; the flag
  // makes that inner call return at once instead of recursing without end.
  d.screen_used = true;
  if (d.mode_set_owed) {
    con.video.set_mode(d.mode.bios_mode);
    con.video.select_page(d.visible_page);
    d.mode_set_owed = false;
  }
  // Owed when the adopted cursor stood on the last row. The scroll blanks the window's bottom row,
  // where console_start has already put the print position.
  if (d.scroll_owed) {
    const ScreenState& s = con.screen;
    scroll_by_one(con, {s.window_top}, {s.window_bottom}, s.attribute);
    d.scroll_owed = false;
  }
  load_palette(con);
  // Printing writes the cells directly: the cursor stays hidden except while line entry
  // waits for a key.
  hide_cursor(con);
}

// Callers run this before they change any state, so a bad page number leaves the mode and pages as
// they were.
std::uint8_t page_in_range(int page, const ModeRecord& record) {
  if (page < 0 || page >= record.pages) illegal_function_call();
  return static_cast<std::uint8_t>(page);
}

// The variant for a column count on this display: monochrome stays monochrome.
TextVariant variant_for(const DisplayState& d, int columns) {
  // Asking for 40 columns here still yields the 80-column monochrome variant, which is how
  // set_width recognises that it must refuse.
  if (monochrome_display(d.display) || d.mode.variant == TextVariant::monochrome80)
    return TextVariant::monochrome80;
  return columns == 40 ? TextVariant::colour40 : TextVariant::colour80;
}

}  // namespace

ModeRecord mode_record(TextVariant variant, bool colour, int rows) {
  const VariantRow& row = variant_rows[static_cast<std::size_t>(variant)];
  ModeRecord record;
  record.variant = variant;
  record.columns = row.columns;
  record.rows = static_cast<std::uint8_t>(rows);
  record.bios_mode = colour ? row.colour_mode : row.plain_mode;
  // Read back from the mode chosen, not from the argument: mode 7 is odd, so a monochrome record
  // has colour true even when the switch was off.
  record.colour = (record.bios_mode & 1) != 0;
  // For 80 x 25, 4000 bytes round up to 4096, and 16384 / 4096 gives 4 pages. For 80 x 50, 8000
  // round up to 8192, which leaves 2.
  const int page_size = (record.rows * record.columns * 2 + 2047) / 2048 * 2048;
  record.pages = static_cast<std::uint8_t>(row.memory / page_size);
  return record;
}

void console_start(Console& con) {
  DisplayState& d = con.display;
  ScreenState& s = con.screen;
  // Both states are wiped first, so whatever is set on them has to come after this point.
  d = DisplayState{};
  s = ScreenState{};
  s.output_is_console = con.handles.output_is_console();

  // The host's adapter answers as a VGA with an analogue colour display.
  d.adapter = AdapterKind::vga;
  d.display = DisplayKind::analogue_colour;

  const std::uint8_t found_mode = con.video.bios_mode();
  const int found_columns = con.video.columns();
  const int found_rows = con.video.rows();
  const std::uint8_t found_page = con.video.visible_page();
  const bool graphics = !text_bios_mode(found_mode);
  if (graphics) d.mode_set_owed = true;

  const TextVariant variant = (monochrome_display(d.display) || found_mode == 7)
                                  ? TextVariant::monochrome80
                              : found_columns == 40 ? TextVariant::colour40
                                                    : TextVariant::colour80;
  const bool rows_allowed = found_rows == 25 || (found_rows == 43 && ega_or_vga(d.adapter)) ||
                            (found_rows == 50 && d.adapter == AdapterKind::vga);
  // The low bit is a colour switch only in text modes. A graphics screen is adopted with colour
  // on, so mode 6 with 80 columns becomes mode 3.
  const bool colour = graphics || (found_mode & 1) != 0;
  // A row count the adapter does not offer, such as 28, is adopted as 25; the comparison with the
  // found values below then makes a mode set owed.
  load_mode_record(con, mode_record(variant, colour, rows_allowed ? found_rows : 25), false);
  d.working_page = d.visible_page = found_page < d.mode.pages ? found_page : 0;

  host::CursorShape shape = con.video.cursor_shape();
  // A start line past the end line, as in the hidden shape 27h, 07h, is replaced, because this
  // shape is what console_exit gives back to the user.
  if (shape.start > shape.end) {
    const bool mono25 = variant == TextVariant::monochrome80 && d.mode.rows == 25;
    shape = mono25 ? host::CursorShape{12, 12} : host::CursorShape{7, 7};
  }
  // Holds the values as found, even those not adopted, since console_exit works from them.
  d.found = FoundScreen{found_mode,
                        (found_mode & 1) != 0,
                        static_cast<std::uint8_t>(found_columns),
                        static_cast<std::uint8_t>(found_rows),
                        found_page,
                        found_page,
                        shape};
  if (d.mode.bios_mode != found_mode || d.mode.columns != found_columns ||
      d.mode.rows != found_rows || d.visible_page != found_page)
    d.mode_set_owed = true;

  if (d.mode_set_owed) {
    set_print_position(s, {1, 1});
  } else {
    const ScreenPosition at = screen_position(con.video.cursor_position(d.working_page));
    // The cursor word may stand one past the edge after a full row: video column 80 reads as 81
    // and is brought back to 80.
    set_print_position(s, {std::min<int>(at.row, s.rows), std::min<int>(at.column, s.width)});
  }
  // The last row is outside the print window. With 25 rows the position moves to row 24, and the
  // owed scroll will free that row.
  if (s.print_row == s.rows) {
    s.print_row = static_cast<std::uint8_t>(s.rows - 1);
    d.scroll_owed = true;
  }
}

void console_exit(Console& con) {
  DisplayState& d = con.display;
  ScreenState& s = con.screen;
  // Nothing has been drawn yet, so the user's screen is still as it was found.
  if (!d.screen_used) return;
  const FoundScreen& found = d.found;
  const TextVariant variant = found.bios_mode == 7  ? TextVariant::monochrome80
                              : found.columns == 40 ? TextVariant::colour40
                                                    : TextVariant::colour80;
  const ModeRecord current = d.mode;
  ModeRecord record = mode_record(variant, found.colour, found.rows);
  // A found text mode is put back exactly, even where its number and its column count would lead
  // mode_record to another one.
  record.bios_mode = text_bios_mode(found.bios_mode) ? found.bios_mode : record.bios_mode;
  load_mode_record(con, record, false);
  // The mode is set, and the print position sent home, only if something differs; otherwise the
  // cursor stays where the dialogue left it.
  if (current.bios_mode != record.bios_mode || current.colour != record.colour ||
      current.columns != record.columns || current.rows != record.rows) {
    con.video.set_mode(record.bios_mode);
    s.print_row = 1;
    s.print_column = 1;
  }
  load_palette(con);
  d.working_page = found.working_page;
  d.visible_page = found.visible_page;
  con.video.select_page(d.visible_page);
  if (s.key_line_shown) toggle_key_line(con);
  con.video.set_cursor_position(d.working_page, print_cursor(con));
  send_cursor_shape(con, found.cursor_shape);
}

void select_text_mode(Console& con, std::optional<int> mode, std::optional<int> colour,
                      std::optional<int> working_page, std::optional<int> visible_page) {
  DisplayState& d = con.display;
  // All checks come before the first change, so a refused call has no effect on the screen.
  if (!mode && !colour && !working_page && !visible_page) illegal_function_call();
  if (mode && *mode != 0) illegal_function_call();
  const bool colour_on = colour.value_or(1) != 0;
  const ModeRecord record = mode_record(variant_for(d, d.mode.columns), colour_on, d.mode.rows);
  const std::uint8_t working = page_in_range(working_page.value_or(d.working_page), record);
  const std::uint8_t visible = page_in_range(visible_page.value_or(d.visible_page), record);
  // Comparing the BIOS mode is enough here, because the record was built from the current columns
  // and rows.
  if (record.bios_mode == d.mode.bios_mode && working == d.working_page &&
      visible == d.visible_page)
    return;

  // Also settles the adoption, so an owed mode set is paid with the old record before the new one
  // replaces it.
  hide_cursor(con);
  const std::uint8_t old_bios_mode = d.mode.bios_mode;
  load_mode_record(con, record, false);
  d.working_page = static_cast<std::uint8_t>(working_page.value_or(0));
  d.visible_page = static_cast<std::uint8_t>(visible_page.value_or(0));
  // Turning colour off in 80 columns changes mode 3 to 2 and needs a mode set. In monochrome both
  // settings are mode 7, so only the pages can change.
  const bool mode_set = record.bios_mode != old_bios_mode;
  if (mode_set) {
    con.video.set_mode(record.bios_mode);
    con.screen.print_row = 1;
    con.screen.print_column = 1;
    draw_last_row(con);
    load_palette(con);
  }
  con.video.select_page(d.visible_page);
  if (!mode_set) {
    // Each page has its own cursor word, so printing goes on where that page was left.
    set_print_position(con.screen, screen_position(con.video.cursor_position(d.working_page)));
  }
}

void set_width(Console& con, int columns, std::optional<int> rows) {
  DisplayState& d = con.display;
  ScreenState& s = con.screen;
  const int new_rows = rows.value_or(s.rows);
  const bool columns_ok =
      columns == 80 || (columns == 40 && variant_for(d, 40) != TextVariant::monochrome80);
  const bool rows_ok = new_rows == 25 || (new_rows == 43 && ega_or_vga(d.adapter)) ||
                       (new_rows == 50 && d.adapter == AdapterKind::vga);
  if (!columns_ok || !rows_ok) illegal_function_call();
  // Returns before the adoption is settled, so asking for the present size does not mark the
  // screen used.
  if (columns == s.width && new_rows == s.rows) return;

  // Paid before the new mode is set; left owing, the next drawing call would apply the old debts
  // to the new screen.
  settle_adoption(con);
  const ModeRecord record = mode_record(variant_for(d, columns), d.mode.colour, new_rows);
  con.video.set_mode(record.bios_mode);
  ModeRecord adopted = record;
  adopted.rows = static_cast<std::uint8_t>(con.video.rows());
  load_mode_record(con, adopted, true);
  d.working_page = d.visible_page = 0;
  s.print_row = 1;
  s.print_column = 1;
  draw_last_row(con);
}

void write_cell_run(Console& con, ScreenPosition at, const std::uint8_t* codes, int count,
                    std::uint8_t attribute) {
  settle_adoption(con);
  host::CursorPosition cell = video_position(at);
  con.video.write_cells(con.display.working_page, cell.row, cell.column, codes, count, attribute);
  // Added as int and then capped, so the sum cannot wrap in eight bits: 5 codes from video column
  // 78 give 83, capped to 80, one past the last cell.
  cell.column = static_cast<std::uint8_t>(std::min(cell.column + count, int{con.screen.width}));
  con.video.set_cursor_position(con.display.working_page, cell);
}

void scroll_rectangle(Console& con, ScreenRow top, ScreenRow bottom, std::uint8_t attribute) {
  settle_adoption(con);
  scroll_by_one(con, top, bottom, attribute);
}

void blank_rectangle(Console& con, ScreenRow top, ScreenRow bottom, std::uint8_t attribute) {
  settle_adoption(con);
  // Zero lines means blank the whole range, whatever its height.
  scroll_rows(con, top, bottom, 0, attribute);
}

void blank_row(Console& con, ScreenRow row, std::uint8_t attribute) {
  // Sized for the widest variant; a 40-column screen uses the first half.
  static constexpr std::array<std::uint8_t, 80> blanks = [] {
    std::array<std::uint8_t, 80> b{};
    b.fill(' ');
    return b;
  }();
  settle_adoption(con);
  // The BIOS repeated-character write leaves the cursor where it was.
  con.video.write_cells(con.display.working_page, video_row(row), 0, blanks.data(),
                        con.screen.width, attribute);
}

// Does not store the colour. A later load_palette sends screen.border again, so the two must agree
// for the border to last.
void set_border_colour(Console& con, std::uint8_t colour) {
  settle_adoption(con);
  con.video.set_border(colour);
}

void sound_bell(Console& con) {
  settle_adoption(con);
  con.video.bell();
}

void hide_cursor(Console& con) {
  settle_adoption(con);
  // Before the first send the recorded shape is empty and equals nothing, so the shape goes out.
  // On the very first call settle_adoption has already hidden the cursor, and this test ends the
  // outer call.
  if (con.display.cursor_shape == hidden_cursor_shape) return;
  send_cursor_shape(con, hidden_cursor_shape);
  con.video.set_cursor_position(con.display.working_page, print_cursor(con));
}

void show_cursor(Console& con, host::CursorShape shape) {
  settle_adoption(con);
  // Placed before the shape is sent, so the cursor does not show up at its old place first.
  con.video.set_cursor_position(con.display.working_page, print_cursor(con));
  send_cursor_shape(con, shape);
}

void present_screen(Console& con) { con.video.present(); }

}  // namespace console
