// Random key streams through the line editor on the in-memory host. The first byte chooses
// where the keys come from: the keyboard (standard output redirected, so a user break ends
// without the key wait), redirected standard input with the screen as output, or redirected
// standard input with standard output redirected too, where the editor's short way must
// match its key path. The rest are the keys. Every line stays within 255 characters, 0-terminated,
// and the print position stays on the screen; the endings a key stream can reach (Enter, user
// break, end of input) are the program's own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_host.h"
#include "console/line_entry.h"
#include "errors/run_error.h"
#include "host/keystrokes.h"
#include "host/memory_handles.h"
#include "host/scripted_keys.h"

namespace {

// The keystrokes the keyboard's tables hold: every named key with every modifier (the
// editing keys, the function keys, PgUp, Shift-Tab, Alt-Backspace, ...), Alt with every key
// of the ASCII characters, and Ctrl-Break (0000h).
const std::vector<std::uint16_t> special_keys = [] {
  std::vector<std::uint16_t> keys{0x0000};
  for (const host::NamedKeyRow& row : host::named_keys) {
    keys.insert(keys.end(), {row.plain, row.shift, row.ctrl, row.alt});
  }
  for (const std::uint16_t word : host::ascii_keys) {
    keys.push_back(host::alt_keystroke(host::scan_code(word)));
  }
  return keys;
}();

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void check_position(const console::Console& con) {
  check(con.screen.print_row >= 1 && con.screen.print_row <= con.screen.rows);
  check(con.screen.print_column >= 1 && con.screen.print_column <= con.screen.width + 1);
}

// Keys from the keyboard: a byte F0h..FFh picks a key without a character by the next byte,
// any other byte is that character (a 00h byte is a keystroke without character or scan
// code, which the keyboard discards). Enter closes the script so the last line ends.
void run_keyboard(const std::uint8_t* data, std::size_t size) {
  test::ConsoleHost host({.output_console = false});
  host::ScriptedKeys& keys = host.keys;
  console::Console& con = host.con;
  console::console_start(con);
  con.keyboard.input_is_console = true;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] >= 0xF0 && i + 1 < size) {
      keys.push(special_keys[data[++i] % special_keys.size()]);
    } else {
      keys.push(data[i]);
    }
  }
  keys.push(0x1C0D);
  std::uint8_t line[console::line_limit + 1];
  while (keys.pending() > 0) {
    const std::size_t length = console::edit_line(con, line);
    check(length <= console::line_limit && line[length] == 0);
    check(!con.screen.line_entry_in_progress);
    check_position(con);
  }
}

// Keys from redirected standard input: the bytes as they are; the end of the input raises
// "Input past end of file".
void run_redirected(const std::uint8_t* data, std::size_t size) {
  test::ConsoleHost host({.input_console = false});
  host.handles.input.assign(reinterpret_cast<const char*>(data), size);
  console::Console& con = host.con;
  console::console_start(con);
  con.keyboard.input_is_console = false;
  std::uint8_t line[console::line_limit + 1];
  try {
    for (;;) {
      const std::size_t length = console::edit_line(con, line);
      check(length <= console::line_limit && line[length] == 0);
      check_position(con);
    }
  } catch (const errors::RunError& error) {
    check(error.code == errors::code::input_past_end);
    check(!con.screen.line_entry_in_progress);
  }
}

// Both handles redirected: the editor's short way for the characters among the bytes
// (edit_line), read ahead in blocks of `block` bytes, against the key path byte by byte
// (edit_line_key_by_key): the same lines, ending, transcript and bells.
struct BothRedirected : test::ConsoleHost {
  explicit BothRedirected(const std::uint8_t* data, std::size_t size, std::size_t block)
      : test::ConsoleHost({.input_console = false, .output_console = false}) {
    handles.input.assign(reinterpret_cast<const char*>(data), size);
    handles.read_ahead = block;
    console::console_start(con);
    con.keyboard.input_is_console = false;
  }
  std::string lines;
  int ending = 0;  // 1: end of input, 2: user break
};

void run_edits(BothRedirected& run, bool by_keys) {
  std::uint8_t line[console::line_limit + 1];
  try {
    for (;;) {
      const std::size_t length = by_keys ? console::detail::edit_line_key_by_key(run.con, line)
                                         : console::edit_line(run.con, line);
      check(length <= console::line_limit && line[length] == 0);
      run.lines.append(reinterpret_cast<const char*>(line), length + 1);
    }
  } catch (const errors::RunError& error) {
    check(error.code == errors::code::input_past_end);
    run.ending = 1;
  } catch (const console::UserBreak&) {
    run.ending = 2;
  }
}

void run_both_redirected(const std::uint8_t* data, std::size_t size, std::size_t block) {
  BothRedirected runs(data, size, block), keys(data, size, block);
  run_edits(runs, false);
  run_edits(keys, true);
  check(runs.lines == keys.lines && runs.ending == keys.ending);
  check(runs.handles.output == keys.handles.output);
  check(runs.presenter.bells == keys.presenter.bells);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  try {
    if (data[0] & 2) {
      run_both_redirected(data + 1, size - 1, 1 + (data[0] >> 2));
    } else if (data[0] & 1) {
      run_redirected(data + 1, size - 1);
    } else {
      run_keyboard(data + 1, size - 1);
    }
  } catch (const console::UserBreak&) {
    // A user break: the run would end here; the next input starts a fresh one.
  }
  return 0;
}
