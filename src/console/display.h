// The console's layer on the video hardware: adopts the screen found at start, keeps the
// record of the text mode in use, selects the mode and width, carries out the display
// operations of the text screen on the working video page, and restores the screen at exit.
//
// Only the text mode exists, in three variants (40-column colour, 80-column colour,
// 80-column monochrome). The adoption may leave a BIOS mode set and one scroll of the print
// window owed; the first display operation settles them, loads the palette, hides the
// hardware cursor and marks the screen used. Only a used screen is restored at exit.
#pragma once

#include <cstdint>
#include <optional>

#include "host/video.h"

namespace console {

struct Console;

// Screen coordinates as the console counts them: rows and columns from 1 (the print position,
// the print window, the display operations). The video counts its cells from 0
// (host::CursorPosition, its row and column arguments); video_row, video_position and
// screen_position are the one conversion between the two.
struct ScreenRow {
  int number;
};
struct ScreenPosition {
  int row, column;
  friend bool operator==(const ScreenPosition&, const ScreenPosition&) = default;
};

constexpr int video_row(ScreenRow row) { return row.number - 1; }
constexpr host::CursorPosition video_position(ScreenPosition at) {
  return {static_cast<std::uint8_t>(at.row - 1), static_cast<std::uint8_t>(at.column - 1)};
}
constexpr ScreenPosition screen_position(host::CursorPosition at) {
  return {at.row + 1, at.column + 1};
}

enum class AdapterKind : std::uint8_t { mda, cga, ega, vga, mcga, hercules };
enum class DisplayKind : std::uint8_t {
  monochrome,
  cga_colour,
  ega_colour,
  analogue_colour,
  analogue_monochrome
};
enum class TextVariant : std::uint8_t { colour40, colour80, monochrome80 };

// The record of a text-mode variant. The colour switch is the low bit of the BIOS mode.
// pages: how many pages of the mode's page size the adapter's text memory holds (16 KB in
// colour, 4 KB in monochrome; the page size is rows x columns x 2 rounded up to 2 KB).
struct ModeRecord {
  TextVariant variant = TextVariant::colour80;
  std::uint8_t bios_mode = 3;
  bool colour = true;
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
  std::uint8_t pages = 4;
  friend bool operator==(const ModeRecord&, const ModeRecord&) = default;
};

// The record of a variant with the colour switch and row count asked for (the monochrome
// variant ignores the switch: BIOS mode 7).
ModeRecord mode_record(TextVariant variant, bool colour, int rows = 25);

// What the adoption found, put back at exit.
struct FoundScreen {
  std::uint8_t bios_mode = 3;
  bool colour = true;
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
  std::uint8_t working_page = 0;
  std::uint8_t visible_page = 0;
  host::CursorShape cursor_shape{};
};

struct DisplayState {
  ModeRecord mode;
  std::uint8_t working_page = 0;
  std::uint8_t visible_page = 0;
  // The host's video is a VGA with an analogue colour display; tests set other kinds to
  // reach the monochrome quirk and the border rules.
  AdapterKind adapter = AdapterKind::vga;
  DisplayKind display = DisplayKind::analogue_colour;
  std::optional<host::CursorShape> cursor_shape;  // last shape sent to the BIOS; none at start
  FoundScreen found;
  bool mode_set_owed = false;
  bool scroll_owed = false;
  bool screen_used = false;
};

inline constexpr host::CursorShape hidden_cursor_shape{0x27, 0x07};

// Adopts the screen found at start (mode, columns, rows, page, cursor) and resets the
// console state; standard output's console flag is taken from the handles. Called once by
// start-up; touches no cell.
void console_start(Console& con);
// Restores the screen found at start; does nothing when the screen was not used.
void console_exit(Console& con);

// Absent arguments keep the current values; bad arguments raise "Illegal function call" and
// change nothing. select_text_mode accepts mode 0 only; the colour switch (nonzero: on)
// counts as on when absent; pages must lie within the mode's pages. The same mode, switch
// and pages change nothing at all.
void select_text_mode(Console& con, std::optional<int> mode, std::optional<int> colour = {},
                      std::optional<int> working_page = {}, std::optional<int> visible_page = {});
// columns 40 or 80 (40 is refused in the monochrome mode); rows 25, 43 on an EGA or VGA, 50
// on a VGA. A change sets the BIOS mode, keeps the colours and homes the print position. The
// row count afterwards is the one the video reports.
void set_width(Console& con, int columns, std::optional<int> rows = {});

// Display operations, on screen coordinates. Each first settles what the start-up adoption
// still owes.
//
// Writes count codes from at on in the attribute, then sets the BIOS cursor word of the
// working page just after the last cell (its column may then be one past the edge).
void write_cell_run(Console& con, ScreenPosition at, const std::uint8_t* codes, int count,
                    std::uint8_t attribute);
// Scrolls rows top..bottom up by one, the freed row blanked (top == bottom blanks the row).
void scroll_rectangle(Console& con, ScreenRow top, ScreenRow bottom, std::uint8_t attribute);
void blank_rectangle(Console& con, ScreenRow top, ScreenRow bottom, std::uint8_t attribute);
void blank_row(Console& con, ScreenRow row, std::uint8_t attribute);
void set_border_colour(Console& con, std::uint8_t colour);
void sound_bell(Console& con);
// Gives the cursor the hidden shape (27h, 07h) and places it at the print position; nothing
// when the hidden shape was the last one sent.
void hide_cursor(Console& con);
// Shows the hardware cursor at the print position in the shape (start, end scan line).
void show_cursor(Console& con, host::CursorShape shape);

// Shows the screen as the video memory holds it now (Video::present), for a pause in which
// no key is awaited; a key wait shows it by itself. Settles nothing.
void present_screen(Console& con);

}  // namespace console
