// What a standard handle is: asked once per descriptor at start, so that the choice of the
// screen's terminal, the console flags, the way input is read and the handling of a closed
// pipe all rest on one look at each handle.
#pragma once

#include <cstdint>

namespace host {

enum class HandleKind : std::uint8_t {
  terminal,  // a terminal (a character device that answers the terminal query)
  file,      // a regular file: reads never block, writes never meet a closed pipe
  pipe,      // a pipe or a socket: a write may find the reader gone
  device,    // any other character device (/dev/null, /dev/full)
  other,     // a directory, a block device, or a descriptor that is not open
};

// One fstat() of fd, and for a character device one terminal query (isatty). Never fails:
// what cannot be asked is other.
HandleKind handle_kind(int fd);

}  // namespace host
