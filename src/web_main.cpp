// The program's entry point on the web host (a page, or Node): the page's screen and keys,
// standard input and output through the descriptors the script set up (the console while
// they are the page's, a file's bytes and the dialogue text otherwise), then start-up and
// the run sequence, as on every host. The script starts the run and gets its exit code.
//
// Besides the run, the script reads the program's own tables through these exports, so the
// page shows and types the same characters as the terminal does.
#include <emscripten.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "host/cp437.h"
#include "host/keystrokes.h"
#include "host/posix/standard_handles.h"
#include "host/video.h"
#include "host/web/web_keys.h"
#include "host/web/web_screen.h"
#include "runtime/run.h"
#include "solver/run_sequence.h"

namespace {

// The run in progress, for the snapshot export.
host::WebScreen* running_screen = nullptr;
host::Video* running_video = nullptr;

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
  running_video = &video;

  runtime::ProgramEnd end = runtime::run_program(run, environ, nullptr, solver::run_sequence);

  video.present();
  end = runtime::write_out_at_end(run, end, handles);
  running_screen = nullptr;
  running_video = nullptr;
  return end.exit_code;
}

// The visible page as the video memory holds it now, as a frame (web_screen.h). Null when no
// run is going on.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* mtx_screen_snapshot() {
  if (running_screen == nullptr) return nullptr;
  return running_screen->snapshot(*running_video);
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
