#include "host/posix/input_wait.h"

#include <poll.h>

#include <array>
#include <cerrno>

namespace host {

bool readable_now(int fd) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, 0);
    if (r >= 0) return r > 0;
    if (errno != EINTR) return true;  // let read() report the failure
  }
}

void block_for_input(int fd, TerminalEvents* events, int timeout_ms) {
  int wake = -1;
  if (events != nullptr) {
    events->before_block();
    wake = events->wake_fd();
  }
  // poll() skips a negative descriptor. EINTR (a signal) and the wake descriptor just end
  // the block: the caller's next look and before_block see to them.
  std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {wake, POLLIN, 0}}};
  ::poll(fds.data(), fds.size(), timeout_ms);
}

}  // namespace host
