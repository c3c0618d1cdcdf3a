/*
 * Sorts a handle into console, file, pipe, device or other by asking Windows.
 */
#include "host/windows/handle_type.h"

#include <windows.h>

namespace host::windows {

HandleType handle_type(void* handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return HandleType::other;
  DWORD mode = 0;
  // Asked before GetFileType, which reports a console as FILE_TYPE_CHAR, like other character
  // devices.
  if (GetConsoleMode(handle, &mode)) return HandleType::console;
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: return HandleType::file;
    case FILE_TYPE_PIPE: return HandleType::pipe;
    case FILE_TYPE_CHAR: return HandleType::device;
    default: return HandleType::other;
  }
}

}  // namespace host::windows
