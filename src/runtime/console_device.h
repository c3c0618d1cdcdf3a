// Writing to standard output as DOS does for the reports, the NO87 text and the "Hit any key
// to return to system" lines: byte by byte through Handles::write, which puts each byte on
// the screen at the BIOS cursor when standard output is the console and into the file or pipe
// otherwise. Nothing here goes through the print window, and write errors are not examined.
#pragma once

#include <string_view>

namespace console {
struct Console;
}
namespace host {
class Handles;
}

namespace runtime {

// Writes the bytes of text, one write per byte.
void write_device(host::Handles& handles, std::string_view text);

// As write_device, and after every CR LF written the console's print position follows with
// advance_row (the operating system has already shown the line end), so that later printing
// and the final cursor stand below the text.
void write_device_lines(console::Console& con, std::string_view text);

// CR LF through write_device_lines.
void write_device_line_end(console::Console& con);

}  // namespace runtime
