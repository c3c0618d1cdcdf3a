#include "host/posix/handle_kind.h"

#include <sys/stat.h>
#include <unistd.h>

namespace host {

HandleKind handle_kind(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return HandleKind::other;
  if (S_ISREG(status.st_mode)) return HandleKind::file;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return HandleKind::pipe;
  // Only a character device can be a terminal.
  if (S_ISCHR(status.st_mode)) return isatty(fd) == 1 ? HandleKind::terminal : HandleKind::device;
  return HandleKind::other;
}

}  // namespace host
