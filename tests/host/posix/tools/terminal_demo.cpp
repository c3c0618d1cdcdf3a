// Draws a known screen through the terminal and waits for one key, for the tmux tests of
// the terminal layer: every one of the 256 glyphs, a few attributes, a hidden cursor, a
// marker on row 25. Ends with status 0 after the key; SIGTERM, SIGHUP and the others end it
// through the terminal's own handling. An optional argument names a file for its process id.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/posix/terminal.h"
#include "host/video.h"

namespace {

void text(host::Video& video, int row, int column, const char* s, std::uint8_t attribute) {
  video.write_cells(0, row, column, reinterpret_cast<const std::uint8_t*>(s),
                    static_cast<int>(std::strlen(s)), attribute);
}

void draw(host::Video& video) {
  for (int r = 0; r < video.rows(); ++r)
    for (int c = 0; c < video.columns(); ++c) video.set_cell(0, r, c, {' ', 0x07});
  text(video, 0, 0, "TERMINAL DEMO", 0x1F);
  // Codes 0..255, 32 a row between bars, on rows 3..10.
  for (int code = 0; code < 256; ++code) {
    const int row = 2 + code / 32;
    video.set_cell(0, row, 0, {'|', 0x07});
    video.set_cell(0, row, 1 + code % 32, {static_cast<std::uint8_t>(code), 0x07});
    video.set_cell(0, row, 33, {'|', 0x07});
  }
  // The bottom rows first: the row written last, shown by a smaller terminal while the
  // cursor is hidden, is the colour row.
  text(video, 23, 0, "ROW24", 0x07);
  text(video, 24, 0, "ROW25", 0x07);
  text(video, 24, 75, "END", 0x07);
  text(video, 11, 0, "BLUE", 0x1F);
  text(video, 11, 5, "RED", 0x4E);
  text(video, 11, 9, "GREY", 0x70);
  text(video, 11, 14, "BLINK", 0x8F);
  text(video, 11, 20, "CYAN", 0x03);
  video.set_cursor_shape({0x27, 7});  // hidden while the demo waits
  video.set_cursor_position(0, {19, 9});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (FILE* f = std::fopen(argv[1], "w")) {
      std::fprintf(f, "%ld\n", static_cast<long>(getpid()));
      std::fclose(f);
    }
  }
  host::Terminal terminal;
  if (!terminal.has_screen() || terminal.key_fd() < 0) {
    std::fprintf(stderr, "terminal_demo: needs a terminal\n");
    return 2;
  }
  terminal.take_over();
  host::Video video(terminal);
  draw(video);
  for (;;) {
    video.present();
    pollfd fds[2] = {{terminal.key_fd(), POLLIN, 0}, {terminal.wake_fd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char key = 0;
      if (read(terminal.key_fd(), &key, 1) != 1) return 1;
      break;
    }
  }
  // The end: the cursor shows in the normal shape on row 22; the shell goes on below the
  // text of row 25.
  text(video, 20, 0, "KEY SEEN", 0x07);
  video.set_cursor_shape({6, 7});
  video.set_cursor_position(0, {21, 0});
  video.present();
  terminal.restore();
  return 0;
}
