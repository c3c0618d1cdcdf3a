// The entry point of the page's screen program: the page's screen and keys as the console,
// then start-up and the run sequence, as on every host. The script starts the run and gets
// its exit code. (Runs with standard input and output redirected, the page's file run and
// Node's command line, are the other build's: redirected_main.cpp.)
//
// Besides the run, the script reads the program's own tables through these exports, so the
// page shows and types the same characters as the terminal does, and what the dialogue asks
// for, so that the page can say it in words.
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "errors/run_error.h"
#include "host/cp437.h"
#include "host/keystrokes.h"
#include "host/posix/standard_handles.h"
#include "host/video.h"
#include "host/web/web_keys.h"
#include "host/web/web_screen.h"
#include "runtime/run.h"
#include "solver/run_sequence.h"

namespace {

// The run in progress, for the snapshot and dialogue exports.
host::WebScreen* running_screen = nullptr;
runtime::Run* running_run = nullptr;

// The words of mtx_dialogue_state and the text of mtx_message_text, filled at each call.
std::array<std::int16_t, 6> dialogue_words{};
std::array<char, 64> message{};

}  // namespace

extern "C" {

// Runs the program once and returns its exit code. The program may be suspended any number
// of times (key waits, the pause before "Hit any key"); the script sees the exit code when
// it ends.
EMSCRIPTEN_KEEPALIVE int mtx_run() {
  host::WebScreen screen;
  host::Video video(screen);
  host::StandardHandles handles(video);
  host::WebKeys keys(video);
  console::Console con(video, keys, handles);
  runtime::Run run(con);
  running_screen = &screen;
  running_run = &run;

  runtime::ProgramEnd end = runtime::run_program(run, environ, nullptr, solver::run_sequence);

  video.present();
  end = runtime::write_out_at_end(run, end, handles);
  running_screen = nullptr;
  running_run = nullptr;
  return end.exit_code;
}

// The visible page as the video memory holds it now, as a frame (web_screen.h). Null when no
// run is going on.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* mtx_screen_snapshot() {
  if (running_screen == nullptr) return nullptr;
  return running_screen->snapshot(running_run->con.video);
}

// What the run is asking for now, for the page's hint line: six 16-bit words, the dialogue
// step (runtime::DialogueStep in its order: 0 start, 1 N, 2 coefficients, 3 results, 4 key
// wait), the coefficient's row and column, the lines the entry statement in progress has
// rejected, the message code of the last one's conversion error (0: none), and the message
// code of the error or break pending (0: none; the exit sequence's wait for a key follows
// its report). Null when no run is going on.
EMSCRIPTEN_KEEPALIVE const std::int16_t* mtx_dialogue_state() {
  if (running_run == nullptr) return nullptr;
  const runtime::Run& run = *running_run;
  const console::LineEntryState& entry = run.con.line_entry;
  dialogue_words = {static_cast<std::int16_t>(run.dialogue.step),
                    run.dialogue.row,
                    run.dialogue.column,
                    static_cast<std::int16_t>(entry.rejected_lines),
                    static_cast<std::int16_t>(entry.rejection_error),
                    static_cast<std::int16_t>(run.pending_error)};
  return dialogue_words.data();
}

// The text of a message code, 0-terminated, as the program's reports write it.
EMSCRIPTEN_KEEPALIVE const char* mtx_message_text(int code) {
  const std::string_view text = errors::message_text(static_cast<std::uint16_t>(code));
  const std::size_t length = std::min(text.size(), message.size() - 1);
  std::copy_n(text.begin(), length, message.begin());
  message[length] = '\0';
  return message.data();
}

// The Unicode code point of the glyph of a character code.
EMSCRIPTEN_KEEPALIVE int mtx_cp437_code_point(int code) {
  return static_cast<int>(host::cp437_code_point(static_cast<std::uint8_t>(code)));
}

// The character code of a typed Unicode character, or -1 when the character set lacks it.
EMSCRIPTEN_KEEPALIVE int mtx_cp437_from_unicode(int code_point) {
  std::uint8_t code = 0;
  return host::cp437_from_unicode(static_cast<char32_t>(code_point), code) ? code : -1;
}

// The keystroke word of an ASCII character typed on a PC keyboard (scan code and
// character), for characters that come without a physical key (on-screen keyboards,
// composition, paste).
EMSCRIPTEN_KEEPALIVE int mtx_ascii_keystroke(int character) {
  return host::ascii_keys[static_cast<std::uint8_t>(character) & 0x7F];
}

// The keys the page knows by name (host::page_key_names): how many, the character at of the
// name of row key (0 past its end), and its keystroke word alone (modifier 0), with Shift
// (1), Ctrl (2) or Alt (3). The names are read as numbers, so that the page can ask while
// the program is suspended in a key wait (a call that passes a string could not).
EMSCRIPTEN_KEEPALIVE int mtx_named_key_count() {
  return static_cast<int>(host::page_key_names.size());
}

EMSCRIPTEN_KEEPALIVE int mtx_named_key_name_char(int key, int at) {
  const std::string_view name = host::page_key_names.at(static_cast<std::size_t>(key)).name;
  return at >= 0 && static_cast<std::size_t>(at) < name.size() ? name[at] : 0;
}

EMSCRIPTEN_KEEPALIVE int mtx_named_keystroke(int key, int modifier) {
  const host::NamedKeyRow& row =
      host::named_key(host::page_key_names.at(static_cast<std::size_t>(key)).key);
  const std::uint16_t columns[] = {row.plain, row.shift, row.ctrl, row.alt};
  return columns[modifier & 3];
}

// The keystroke word of the key of a scan code held down with Alt.
EMSCRIPTEN_KEEPALIVE int mtx_alt_keystroke(int scan) {
  return host::alt_keystroke(static_cast<std::uint8_t>(scan));
}

}  // extern "C"
