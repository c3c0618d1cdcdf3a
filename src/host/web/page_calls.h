// What the web host asks of the script that runs it (src/host/web/page_calls.js). The script
// gives each run of the program its own set of these: the screen and keys of the page for
// the screen's program, standard input for a run with redirected input and output.
#pragma once

#include <cstdint>

extern "C" {
// Shows a frame (WebScreen::frame_size bytes, laid out as web_screen.h says). The script
// copies what it needs before it returns.
void mtx_page_present(const std::uint8_t* frame);
void mtx_page_bell();
// The keystrokes typed on the page and not taken yet.
int mtx_page_key_count();
// Takes the oldest keystroke word; only called when the count is not 0.
int mtx_page_key_take();
void mtx_page_key_discard();
// Suspends the program until a keystroke is typed or timeout_ms has passed (-1: no limit),
// letting the page run meanwhile.
void mtx_page_key_wait(int timeout_ms);

// Whether redirected standard input is a regular file: its reads never wait, so the
// dialogue need not be written out before each of them.
int mtx_redirect_input_is_file();
// Makes the file at path standard input; 0, or the error number of the failed open.
int mtx_redirect_open_input(const char* path);
}
