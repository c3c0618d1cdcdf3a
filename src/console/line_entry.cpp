#include "console/line_entry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "console/console.h"
#include "console/display.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "errors/run_error.h"
#include "host/byte_runs.h"

namespace console {

namespace {

// One line being edited: the console, the editor's state and the caller's line buffer.
struct Editor {
  Console& con;
  LineEntryState& s;
  std::uint8_t* line;
  bool echo;  // the typing shows on the screen: not while both standard handles are redirected
};

// ---------------------------------------------------------------------------------------
// Control characters: a character event below 20h is a command or stays a character.

constexpr KeyEvent character(std::uint8_t code) { return {KeyClass::character, code}; }
constexpr KeyEvent command(std::uint8_t code) { return {KeyClass::command, code}; }

constexpr std::array<KeyEvent, 0x20> control_characters{
    character(0xFE),  // 00h: a zero byte (redirected input only)
    character(0x01),  // Ctrl-A
    command(0x02),    // Ctrl-B: word left
    command(0x03),    // Ctrl-C: user break
    character(0x04),  // Ctrl-D
    command(0x05),    // Ctrl-E: erase to end
    command(0x06),    // Ctrl-F: word right
    command(0x07),    // Ctrl-G
    command(0x08),    // Backspace
    command(0x09),    // Tab
    command(0x0A),    // Ctrl-J
    command(0x0B),    // Ctrl-K: home
    command(0x0C),    // Ctrl-L
    command(0x0D),    // Enter
    command(0x0E),    // Ctrl-N: end
    character(0x0F),  // Ctrl-O
    character(0x10),  // Ctrl-P
    character(0x11),  // Ctrl-Q
    command(0x12),    // Ctrl-R: insert mode
    character(0x13),  // Ctrl-S
    command(0x14),    // Ctrl-T: key line
    command(0x15),    // Ctrl-U: erase line
    character(0x16),  // Ctrl-V
    character(0x17),  // Ctrl-W
    character(0x18),  // Ctrl-X
    character(0x19),  // Ctrl-Y
    character(0x1A),  // Ctrl-Z
    command(0x15),    // Esc: erase line
    command(0x1C),    // Ctrl-\: cursor right
    command(0x1D),    // Ctrl-]: cursor left
    command(0x1E),    // Ctrl-^
    command(0x1F),    // Ctrl-_
};

bool is_word_character(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ---------------------------------------------------------------------------------------
// Positions on the screen. Nothing is shown or moved while both handles are redirected.

// Writes one character of the line; FFh goes out as FFh FFh, which put_char shows as the
// glyph FFh while line entry is in progress.
void write_character(Editor& e, std::uint8_t c) {
  if (!e.echo) return;
  if (c == 0xFF) put_char(e.con, 0xFF);
  put_char(e.con, c);
}

// Steps back n positions: from column 1 to column W of the row above, whether or not that
// row is inside the print window. Row 1 column 1 has nothing before it and stays.
void step_back(Editor& e, unsigned n) {
  if (!e.echo) return;
  ScreenState& screen = e.con.screen;
  for (; n > 0; --n) {
    if (screen.print_column > 1) {
      --screen.print_column;
    } else if (screen.print_row > 1) {
      --screen.print_row;
      screen.print_column = screen.width;
    }
  }
}

// Past the right edge, the character under the cursor (a blank at the end of the line) is
// written at column 1 of the next row and the cursor steps back onto it, so the cursor shows
// where the next character will go.
void wrap_fix(Editor& e) {
  if (!e.echo || e.con.screen.print_column != e.con.screen.width + 1) return;
  write_character(e, e.s.cursor < e.s.length ? e.line[e.s.cursor] : ' ');
  step_back(e, 1);
}

// ---------------------------------------------------------------------------------------
// Edits and the redraw that follows each of them.

void begin_edit(Editor& e, std::uint16_t redraw_start) {
  e.s.old_cursor = e.s.cursor;
  e.s.old_length = e.s.length;
  e.s.redraw_start = redraw_start;
}

// From the screen position of the old cursor: back to the redraw start, the line from there
// to its end, blanks over what the line lost, and back to the new cursor. Out of line, so
// that redraw stays short where nothing is shown.
[[gnu::noinline]] void redraw_on_screen(Editor& e) {
  LineEntryState& s = e.s;
  step_back(e, s.old_cursor - s.redraw_start);
  for (unsigned i = s.redraw_start; i < s.length; ++i) write_character(e, e.line[i]);
  const unsigned reached = std::max(s.redraw_start, s.length);
  if (s.old_length > reached) {
    for (unsigned i = reached; i < s.old_length; ++i) write_character(e, ' ');
    step_back(e, s.old_length - reached);
  }
  const unsigned back = s.length - s.cursor;
  if (back == 0) {
    wrap_fix(e);
  } else {
    step_back(e, back);
  }
}

// Each step of the redraw shows nothing while both handles are redirected.
void redraw(Editor& e) {
  ++e.s.redraws;
  if (e.echo) redraw_on_screen(e);
}

void move_cursor_to(Editor& e, std::uint16_t index) {
  begin_edit(e, e.s.cursor);
  e.s.cursor = index;
  redraw(e);
}

// Removes the character at index; the redraw starts there.
void delete_character(Editor& e, std::uint16_t index) {
  LineEntryState& s = e.s;
  begin_edit(e, index);
  std::memmove(e.line + index, e.line + index + 1, s.length - index - 1u);
  --s.length;
  e.line[s.length] = 0;
  if (s.cursor > index) s.cursor = index;
  redraw(e);
}

// Applies the pending group at the cursor: overwriting or inserting. A group that would make
// the line longer than line_limit is dropped with the bell.
void apply_pending(Editor& e) {
  LineEntryState& s = e.s;
  if (s.pending_count == 0) return;
  const unsigned n = s.pending_count;
  s.pending_count = 0;
  const unsigned new_length =
      s.insert_mode ? s.length + n : std::max<unsigned>(s.length, s.cursor + n);
  if (new_length > line_limit) {
    sound_bell(e.con);
    return;
  }
  begin_edit(e, s.cursor);
  if (s.insert_mode) std::memmove(e.line + s.cursor + n, e.line + s.cursor, s.length - s.cursor);
  host::copy_short(e.line + s.cursor, s.pending, n);
  s.length = static_cast<std::uint16_t>(new_length);
  s.cursor = static_cast<std::uint16_t>(s.cursor + n);
  e.line[s.length] = 0;
  redraw(e);
}

void add_pending(Editor& e, std::uint8_t c) {
  e.s.pending[e.s.pending_count++] = c;
  if (e.s.pending_count == group_limit) apply_pending(e);
}

// ---------------------------------------------------------------------------------------
// Commands.

void cursor_left(Editor& e) {
  if (e.s.cursor == 0) return;
  step_back(e, 1);
  --e.s.cursor;
}

void cursor_right(Editor& e) {
  if (e.s.cursor == e.s.length) {
    add_pending(e, ' ');
    return;
  }
  write_character(e, e.line[e.s.cursor]);
  ++e.s.cursor;
  wrap_fix(e);
}

void word_left(Editor& e) {
  while (e.s.cursor > 0 && !is_word_character(e.line[e.s.cursor - 1])) cursor_left(e);
  while (e.s.cursor > 0 && is_word_character(e.line[e.s.cursor - 1])) cursor_left(e);
}

void word_right(Editor& e) {
  while (e.s.cursor < e.s.length && is_word_character(e.line[e.s.cursor])) cursor_right(e);
  while (e.s.cursor < e.s.length && !is_word_character(e.line[e.s.cursor])) cursor_right(e);
}

void home(Editor& e) { move_cursor_to(e, 0); }
void end(Editor& e) { move_cursor_to(e, e.s.length); }

void erase_to_end(Editor& e) {
  begin_edit(e, e.s.cursor);
  e.s.length = e.s.cursor;
  e.line[e.s.length] = 0;
  redraw(e);
}

void erase_line(Editor& e) {
  begin_edit(e, 0);
  e.s.cursor = 0;
  e.s.length = 0;
  e.line[0] = 0;
  redraw(e);
}

void backspace(Editor& e) {
  if (e.s.length == 0) return;
  delete_character(e, e.s.cursor > 0 ? static_cast<std::uint16_t>(e.s.cursor - 1) : 0);
}

void delete_under_cursor(Editor& e) {
  if (e.s.cursor < e.s.length) delete_character(e, e.s.cursor);
}

// Blanks up to the next tab stop, counted from the start of the line, typed as one group.
void tab(Editor& e) {
  const unsigned n = 8 - e.s.cursor % 8;
  std::memset(e.s.pending, ' ', n);
  e.s.pending_count = static_cast<std::uint8_t>(n);
  apply_pending(e);
}

void toggle_insert(Editor& e) { e.s.insert_mode = !e.s.insert_mode; }
void key_line(Editor& e) { toggle_key_line(e.con); }
void nothing(Editor&) {}

// Enter: the cursor to the end of the line. (With standard output redirected, edit_line
// then writes the line there too.)
void finish(Editor& e) {
  end(e);
  e.s.done = true;
}

// Leaves the line with the cursor after its last character, as the program ends. The
// hardware cursor, still hidden, is placed there too: what the operating system writes next
// ("*Break*", a report) goes where the cursor stands.
void leave_line(Editor& e) {
  end(e);
  if (e.echo) show_cursor(e.con, hidden_cursor_shape);
  e.con.screen.line_entry_in_progress = false;
}

void user_break(Editor& e) {
  leave_line(e);
  throw UserBreak{};
}

enum class Group : std::uint8_t { first, second };  // the first group ends insert mode

struct Command {
  std::uint8_t code;
  Group group;
  void (*act)(Editor&);
};

// clang-format off
constexpr std::array commands{
    Command{0x02, Group::first, word_left},     // Ctrl-B, Ctrl-Left
    Command{0x03, Group::first, user_break},    // Ctrl-C, Ctrl-Break
    Command{0x05, Group::first, erase_to_end},  // Ctrl-E, Ctrl-End
    Command{0x06, Group::first, word_right},    // Ctrl-F, Ctrl-Right
    Command{0x0A, Group::first, nothing},       // Ctrl-J
    Command{0x0B, Group::first, home},          // Ctrl-K, Home
    Command{0x0D, Group::first, finish},        // Enter
    Command{0x0E, Group::first, end},           // Ctrl-N, End
    Command{0x15, Group::first, erase_line},    // Ctrl-U, Esc
    Command{0x1C, Group::first, cursor_right},  // Ctrl-\, Right
    Command{0x1D, Group::first, cursor_left},   // Ctrl-], Left
    Command{0x08, Group::second, backspace},    // Backspace, Ctrl-H
    Command{0x09, Group::second, tab},          // Tab, Ctrl-I
    Command{0x12, Group::second, toggle_insert},        // Ctrl-R, Ins
    Command{0x14, Group::second, key_line},             // Ctrl-T
    Command{0x7F, Group::second, delete_under_cursor},  // Del
};
// clang-format on

// The row of each command code in the table, or -1 (command codes are below 80h).
constexpr std::array<std::int8_t, 0x80> command_rows = [] {
  std::array<std::int8_t, 0x80> rows{};
  rows.fill(-1);
  for (std::size_t i = 0; i < commands.size(); ++i)
    rows[commands[i].code] = static_cast<std::int8_t>(i);
  return rows;
}();

// A command in neither group sounds the bell and does nothing else.
void run_command(Editor& e, std::uint8_t code) {
  const int row = code < command_rows.size() ? command_rows[code] : -1;
  if (row < 0) {
    sound_bell(e.con);
    return;
  }
  const Command& c = commands[static_cast<std::size_t>(row)];
  if (c.group == Group::first) e.s.insert_mode = false;
  c.act(e);
}

// ---------------------------------------------------------------------------------------
// Keys.

host::CursorShape cursor_shape(const Editor& e) {
  const bool monochrome =
      e.con.display.mode.variant == TextVariant::monochrome80 && e.con.screen.rows == 25;
  const std::uint8_t last = monochrome ? 12 : 7;
  return e.s.insert_mode ? host::CursorShape{4, last} : host::CursorShape{last, last};
}

// A byte of redirected standard input (or its end, or a read error) as a character. A CR
// ends the line, and an LF does too unless it directly follows a CR (so CR LF is one line
// end): false for that LF, which is no key.
bool input_key(Editor& e, int byte, KeyEvent& key) {
  if (byte == host::read_error) {
    e.con.screen.line_entry_in_progress = false;
    errors::raise_error(errors::code::device_io_error);
  }
  if (byte == host::end_of_input) {
    apply_pending(e);
    leave_line(e);
    errors::raise_error(errors::code::input_past_end);
  }
  const bool after_cr = e.s.last_input_byte_was_cr;
  e.s.last_input_byte_was_cr = byte == 0x0D;
  if (byte == 0x0A) {
    if (after_cr) return false;
    key = character(0x0D);
    return true;
  }
  key = character(static_cast<std::uint8_t>(byte));
  return true;
}

KeyEvent read_input_byte(Editor& e) {
  KeyEvent key{};
  while (!input_key(e, e.con.handles.read_byte(), key)) {
  }
  return key;
}

// A byte of redirected input that is a character, as the pending group takes it; false for
// the other bytes (commands, and the end or an error).
bool input_character(int byte, std::uint8_t& code) {
  code = static_cast<std::uint8_t>(byte);
  if (byte >= 0x20) return true;
  if (byte < 0 || control_characters[code].kind != KeyClass::character) return false;
  code = control_characters[code].code;
  return true;
}

// The number of bytes from 20h on at the start of bytes[0..count), the characters that are
// taken as they are. Eight bytes at a time while eight remain: in a word of eight bytes, a
// byte below 20h sets its top bit in (word - 2020..20h) & ~word & 8080..80h, and the lowest
// byte so marked is the first such byte (a borrow only runs upwards, out of a byte that is
// below 20h itself); bytes from 80h on are never marked. Only the bytes at the start of the
// span are looked at: reading stops at the first byte below 20h.
std::size_t character_run(const std::uint8_t* bytes, std::size_t count) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  std::size_t n = 0;
  for (; count - n >= 8; n += 8) {
    const std::uint64_t word = host::eight_bytes(bytes + n);
    const std::uint64_t marked = (word - 0x20 * ones) & ~word & (0x80 * ones);
    if (marked != 0) return n + static_cast<std::size_t>(std::countr_zero(marked) / 8);
  }
  while (n < count && bytes[n] >= 0x20) ++n;
  return n;
}

// Both handles redirected: nothing is shown and no key is waited for, so the bytes that are
// characters go into the pending group one after another with nothing else to do: the same
// group, applied at 16 characters, that the key path builds of them (the count is kept here
// and handed back before anything else looks at the group). The bytes already read ahead are
// taken in runs, the others one by one. A character is no CR or LF, so the CR/LF rule only
// has to forget a CR before it. Returns the first key that is no character (a command) for
// the key path.
KeyEvent next_redirected_command(Editor& e) {
  host::Handles& handles = e.con.handles;
  LineEntryState& s = e.s;
  unsigned count = s.pending_count;
  const auto take_full_group = [&] {
    s.pending_count = static_cast<std::uint8_t>(count);
    apply_pending(e);
    count = 0;
  };
  const auto take = [&](std::uint8_t code) {
    s.pending[count++] = code;
    if (count == group_limit) take_full_group();
  };
  for (;;) {
    const std::span<const std::uint8_t> ahead = handles.input_ahead();
    std::size_t run = 0;
    std::uint8_t code = 0;
    for (;;) {
      // Bytes from 20h on are characters as they are: copied in as far as the group has room.
      const std::size_t room = std::min<std::size_t>(group_limit - count, ahead.size() - run);
      const std::size_t n = character_run(ahead.data() + run, room);
      host::copy_short(s.pending + count, ahead.data() + run, n);
      count += static_cast<unsigned>(n);
      run += n;
      if (count == group_limit) {
        take_full_group();
        continue;
      }
      if (run == ahead.size() || !input_character(ahead[run], code)) break;
      take(code);  // a control byte that is a character
      ++run;
    }
    int byte = 0;
    if (run < ahead.size()) {  // the byte after the run, read ahead too: a command
      byte = ahead[run];
      handles.take_input(run + 1);
      if (run != 0) s.last_input_byte_was_cr = false;
    } else {  // all read ahead is taken: the next byte is read
      if (run != 0) {
        handles.take_input(run);
        s.last_input_byte_was_cr = false;
      }
      byte = handles.read_byte();
      if (input_character(byte, code)) {
        s.last_input_byte_was_cr = false;
        take(code);
        continue;
      }
    }
    s.pending_count = static_cast<std::uint8_t>(count);
    KeyEvent key{};
    if (input_key(e, byte, key)) return key;
    // The LF of a CR LF: read on.
  }
}

// Both handles redirected, and the next line read ahead whole: at most line_limit characters
// from 20h on, then the CR or LF that ends it (after the LF that completes the last line's
// CR LF). The short way above would put them into the line 16 at a time, each group applied
// at the end of the line with one redraw, and Enter would redraw once more: the line is taken
// here in one copy, with the same line, redraws and CR/LF state, and nothing else to do.
// False, with nothing taken, for any other line. It takes a redirected line in about two
// thirds of the time of the groups alone (bench/NOTES.md).
bool take_whole_line(Editor& e) {
  host::Handles& handles = e.con.handles;
  LineEntryState& s = e.s;
  const std::span<const std::uint8_t> ahead = handles.input_ahead();
  const std::size_t skip = s.last_input_byte_was_cr && !ahead.empty() && ahead[0] == 0x0A ? 1 : 0;
  const std::size_t n =
      character_run(ahead.data() + skip, std::min(ahead.size() - skip, line_limit + 1));
  if (n > line_limit || skip + n == ahead.size()) return false;
  const std::uint8_t end = ahead[skip + n];
  if (end != 0x0D && end != 0x0A) return false;
  host::copy_short(e.line, ahead.data() + skip, n);
  e.line[n] = 0;
  s.length = s.cursor = static_cast<std::uint16_t>(n);
  s.redraws += (n + group_limit - 1) / group_limit + 1;
  s.last_input_byte_was_cr = end == 0x0D;
  s.done = true;
  handles.take_input(skip + n + 1);
  return true;
}

KeyEvent next_key(Editor& e) {
  if (e.echo) show_cursor(e.con, cursor_shape(e));
  const KeyEvent key = e.con.keyboard.input_is_console ? read_key(e.con) : read_input_byte(e);
  if (e.echo) hide_cursor(e.con);
  return key;
}

void act_on_key(Editor& e, KeyEvent key) {
  if (key.kind == KeyClass::character && key.code < 0x20) key = control_characters[key.code];
  switch (key.kind) {
    case KeyClass::character: add_pending(e, key.code); break;
    case KeyClass::command:
      apply_pending(e);
      run_command(e, key.code);
      break;
    case KeyClass::function:  // F1..F12 do nothing; the other function events are refused
      apply_pending(e);
      if (key.code > 0x2B) sound_bell(e.con);
      break;
    case KeyClass::scan_code:
      apply_pending(e);
      sound_bell(e.con);
      break;
  }
}

// ---------------------------------------------------------------------------------------
// The entry statement's output.

constexpr std::uint8_t question_mark[2] = {'?', ' '};

void write_text(Console& con, std::string_view text) {
  put_chars(con, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The line end after the typed line: to the screen, or to redirected standard output (where
// the editor wrote it with the line), and then also to the screen while the typing was shown
// there.
void entry_line_end(Console& con) {
  if (con.screen.output_is_console) {
    put_char(con, 0x0D);
  } else if (con.keyboard.input_is_console) {
    new_line_on_screen(con);
  }
}

// Converts the line into one value per target in a single pass, holding each value in the
// state's area; only when the last target has converted are the values stored, in order.
// Returns false on a wrong terminator, having stored nothing; conversion errors are raised
// by scan_value, likewise before anything is stored. The area suffices: each value before
// the last is accepted only with a comma after it, and a line has at most line_limit commas.
bool convert_line(LineEntryState& s, std::span<const EntryTarget> targets) {
  std::size_t position = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const ScanResult result = scan_value(s.entered, position, targets[i].type);
    const std::uint8_t expected = i + 1 == targets.size() ? 0 : ',';
    if (result.terminator != expected) return false;
    s.values[i] = {result.integer, result.real};
    position = result.position;
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].type == TargetType::integer) {
      *targets[i].integer = s.values[i].integer;
    } else {
      *targets[i].real = s.values[i].real;
    }
  }
  return true;
}

// The line editor; with runs, while both handles are redirected, a whole line read ahead
// is taken by take_whole_line, and the characters of any other line take
// next_redirected_command's short way into the pending group. With line_end,
// the entry statement's line end follows the line at once: on redirected output it goes out
// with the line. The short ways take a redirected line in about a third of the time key by
// key (bench/NOTES.md).
std::size_t edit(Console& con, std::uint8_t* line, bool runs, bool line_end = false) {
  LineEntryState& s = con.line_entry;
  s.length = 0;
  s.cursor = 0;
  s.insert_mode = false;
  s.pending_count = 0;
  s.done = false;
  line[0] = 0;
  const bool output_redirected = !con.screen.output_is_console;
  const bool echo = con.keyboard.input_is_console || !output_redirected;
  Editor e{con, s, line, echo};

  con.screen.line_entry_in_progress = true;
  if (!runs || echo || !take_whole_line(e)) {
    wrap_fix(e);
    while (!s.done) {
      if (con.keyboard.input_is_console && s.pending_count > 0 && !key_waiting(con))
        apply_pending(e);
      act_on_key(e, runs && !echo ? next_redirected_command(e) : next_key(e));
    }
  }
  con.screen.line_entry_in_progress = false;
  // At Enter the whole line also goes to redirected standard output, counted there like
  // printed text. A line holds none of the codes 9..13: they are all commands.
  if (output_redirected) {
    if (line_end)
      put_chars_and_line_end(con, line, s.length);
    else
      put_chars_without_line_codes(con, line, s.length);
  }
  return s.length;
}

}  // namespace

std::size_t edit_line(Console& con, std::uint8_t* line) { return edit(con, line, true); }

namespace detail {
std::size_t edit_line_key_by_key(Console& con, std::uint8_t* line) {
  return edit(con, line, false);
}
}  // namespace detail

void entry_statement(Console& con, std::string_view prompt, EntryOptions options,
                     std::span<const EntryTarget> targets) {
  std::uint8_t* line = con.line_entry.entered;
  con.line_entry.rejected_lines = 0;
  con.line_entry.rejection_error = 0;
  for (;;) {
    if (!prompt.empty()) write_text(con, prompt);
    if (!options.no_question_mark) put_chars_without_line_codes(con, question_mark, 2);
    edit(con, line, true, !options.stay_on_line);
    if (!options.stay_on_line) entry_line_end(con);

    // The error trap is set for the conversion only.
    bool accepted = false;
    std::uint16_t error = 0;
    try {
      accepted = convert_line(con.line_entry, targets);
    } catch (const errors::RunError& caught) {
      error = caught.code;
    }
    if (accepted) return;
    std::uint16_t& rejected = con.line_entry.rejected_lines;
    if (rejected < std::numeric_limits<std::uint16_t>::max()) ++rejected;
    con.line_entry.rejection_error = error;
    if (error != 0) {
      put_char(con, 0x0D);
      write_text(con, errors::message_text(error));
    }
    put_char(con, 0x0D);
    write_text(con, errors::message_text(errors::code::redo_from_start));
    put_char(con, 0x0D);
  }
}

}  // namespace console
