/*
 * Sends text to the standard handles a byte at a time, optionally keeping the console's print
 * position in step.
 */
#include "runtime/console_device.h"

#include <cstdint>

#include "console/console.h"
#include "console/screen.h"

namespace runtime {

void write_device(host::Handles& handles, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    handles.write(&byte, 1);
  }
}

void write_device_lines(console::Console& con, std::string_view text) {
  char previous = 0;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    con.handles.write(&byte, 1);
    // previous starts afresh in each call, so a CR LF split across two calls does not advance the
    // row.
    if (previous == '\r' && c == '\n') console::advance_row(con);
    previous = c;
  }
}

void write_device_line_end(console::Console& con) { write_device_lines(con, "\r\n"); }

}  // namespace runtime
