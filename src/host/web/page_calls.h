// What the web host asks of the page's script (src/host/web/page_calls.js). The script
// gives each run of the program its own set of these: the screen and keys of the page,
// or none at all for a run with redirected input and output.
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
}
