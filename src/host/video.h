// The video memory and the few BIOS video services that the display layer uses.
//
// This is the host's stand-in for the PC's text-mode video hardware: pages of rows x columns
// cells (a character byte and an attribute byte each), the BIOS mode, the cursor position of
// each page and the cursor shape, the border colour and the bell. Coordinates here are
// 0-based (row 0 is the top row), as the BIOS counts them.
//
// What the user sees is drawn by a Presenter: the terminal renderer, or nothing at all for
// the in-memory host used by tests and by runs without a terminal. The services change the
// video memory only; a presenter shows it when asked to (present), never per character.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace host {

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Cursor shape as the BIOS keeps it: start and end scan line; bit 5 of the start line hides
// the cursor.
struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
  bool hidden() const { return (start & 0x20) != 0; }
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

struct CursorPosition {
  std::uint8_t row = 0;     // 0-based
  std::uint8_t column = 0;  // 0-based
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

class Video;

// Shows the video memory to the user. The terminal renderer implements it; the in-memory
// host uses NullPresenter.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // Brings what the user sees up to date with the visible page (a diff against what was
  // shown last). Called before the program blocks for a key and at the end.
  virtual void present(const Video& video) = 0;
  // Sounds the bell on the user's terminal (never into redirected output).
  virtual void bell() = 0;
};

// Presenter for runs without a terminal: nothing is drawn; bells are counted for tests.
class NullPresenter final : public Presenter {
 public:
  void present(const Video&) override {}
  void bell() override { ++bells; }
  int bells = 0;
};

class Video {
 public:
  static constexpr int page_count = 8;

  // What the console finds at start: BIOS mode 3 (80x25 colour text), page 0, every cell a
  // blank in attribute 07h, the cursor at the top left in the normal shape (lines 6..7).
  explicit Video(Presenter& presenter);

  Presenter& presenter() { return presenter_; }

  // INT 10h 0Fh / 11h-30h: the mode found.
  std::uint8_t bios_mode() const { return bios_mode_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  std::uint8_t visible_page() const { return visible_page_; }

  // INT 10h 00h: set a text mode (0..3 or 7), which clears every page with blanks in 07h and
  // homes the cursors. Modes 0 and 1 have 40 columns, the others 80; rows stay 25.
  void set_mode(std::uint8_t bios_mode);
  // INT 10h 05h.
  void select_page(std::uint8_t page);

  // Cell access on a page (row, column 0-based, inside the mode's geometry).
  Cell cell(std::uint8_t page, int row, int column) const;
  void set_cell(std::uint8_t page, int row, int column, Cell cell);
  // Writes count codes from (row, column) onward on one row, all in one attribute; stops at
  // the row's end.
  void write_cells(std::uint8_t page, int row, int column, const std::uint8_t* codes, int count,
                   std::uint8_t attribute);

  // INT 10h 06h: scroll rows top..bottom (all columns) up by one line, the freed bottom row
  // blanked in the attribute; lines == 0 blanks the whole rectangle instead.
  void scroll_up(std::uint8_t page, int top, int bottom, int lines, std::uint8_t attribute);

  // INT 10h 02h / 03h and the BIOS cursor words.
  CursorPosition cursor_position(std::uint8_t page) const;
  void set_cursor_position(std::uint8_t page, CursorPosition position);
  // INT 10h 01h.
  CursorShape cursor_shape() const { return cursor_shape_; }
  void set_cursor_shape(CursorShape shape);

  // INT 10h 0Bh. Stored only: a terminal has no border.
  void set_border(std::uint8_t colour) { border_ = colour; }
  std::uint8_t border() const { return border_; }

  // INT 10h 10h/02h: palette and overscan. Nothing to act on; the loads are counted.
  void load_palette(const std::array<std::uint8_t, 17>& registers);
  int palette_loads() const { return palette_loads_; }

  // The BIOS teletype, as DOS writes to the console device: the character goes to the cell
  // at the visible page's cursor (keeping that cell's attribute) and the cursor advances;
  // CR goes to column 1, LF down one row with a whole-screen scroll at the bottom (the freed
  // row takes the attribute of the cell under the cursor), BS one column left, BEL rings.
  void teletype(std::uint8_t code);

  // The row (0-based) of the visible page that a service last wrote to: the row of the last
  // cell written, or the bottom row of the last scroll or blanking. Row 0 at start.
  int last_written_row() const { return last_written_row_; }

  void bell() { presenter_.bell(); }
  // Asks the presenter to show the current state.
  void present() { presenter_.present(*this); }

 private:
  // A page's cells, made blank in 07h the first time a service writes there.
  Cell* page_cells(std::uint8_t page);
  std::size_t offset(int row, int column) const;

  Presenter& presenter_;
  std::uint8_t bios_mode_ = 3;
  int columns_ = 80;
  int rows_ = 25;
  std::uint8_t visible_page_ = 0;
  // Each page's cells; a page that no service has written since the mode was set is empty
  // and reads as blanks in 07h, so that a run takes up the memory of the pages it uses only.
  std::array<std::vector<Cell>, page_count> pages_;
  std::array<CursorPosition, page_count> cursors_{};
  CursorShape cursor_shape_{};
  std::uint8_t border_ = 0;
  int palette_loads_ = 0;
  int last_written_row_ = 0;
};

}  // namespace host
