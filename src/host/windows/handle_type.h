// What a standard handle is: asked once per handle at start, so that the choice of the
// screen's console buffer, the console flags and the way input is read all rest on one look
// at each handle.
#pragma once

#include <cstdint>

namespace host::windows {

enum class HandleType : std::uint8_t {
  console,  // a console input or screen buffer: GetConsoleMode succeeds
  file,     // a disk file: reads never block
  pipe,     // a pipe: a read may block, a write may find the reader gone
  device,   // any other character device (NUL)
  other,    // no handle, or one of no known type
};

HandleType handle_type(void* handle);

}  // namespace host::windows
