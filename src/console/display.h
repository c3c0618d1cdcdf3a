// The console's layer on the video hardware: adopts the screen found at start, keeps the
// record of the text mode in use, selects the mode and width, carries out the display
// operations of the text screen on the working video page, and restores the screen at exit.
#pragma once

#include <cstdint>
#include <optional>

#include "host/video.h"

namespace console {

struct Console;

struct DisplayState {
  // Filled in by the display layer.
};

// Adopts the screen found at start. Called once by start-up.
void console_start(Console& con);
// Restores the screen found at start; does nothing when the screen was not used.
void console_exit(Console& con);

// Absent arguments keep the current values; bad arguments raise "Illegal function call" and
// change nothing.
void select_text_mode(Console& con, std::optional<int> mode, std::optional<int> colour = {},
                      std::optional<int> working_page = {}, std::optional<int> visible_page = {});
void set_width(Console& con, int columns, std::optional<int> rows = {});

// Display operations (rows and columns 1-based). Each first settles what the start-up
// adoption still owes.
void write_cell_run(Console& con, int row, int column, const std::uint8_t* codes, int count,
                    std::uint8_t attribute);
// Scrolls rows top..bottom up by one, the freed row blanked (top == bottom blanks the row).
void scroll_rectangle(Console& con, int top, int bottom, std::uint8_t attribute);
void blank_rectangle(Console& con, int top, int bottom, std::uint8_t attribute);
void blank_row(Console& con, int row, std::uint8_t attribute);
void set_border_colour(Console& con, std::uint8_t colour);
void sound_bell(Console& con);
void hide_cursor(Console& con);
// Shows the hardware cursor at the print position in the shape (start, end scan line).
void show_cursor(Console& con, host::CursorShape shape);

}  // namespace console
