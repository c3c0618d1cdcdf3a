// A pseudo-terminal pair for tests of the terminal code: the slave is the program's terminal,
// the master is the user's side, from which the test reads what was drawn.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/posix/pipe.h"

namespace test {

struct Pty {
  Pty(int rows = 25, int columns = 80) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    resize(rows, columns);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master >= 0 && slave >= 0; }
  void resize(int rows, int columns) const {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  // Everything the program wrote that arrives within a short quiet spell.
  std::string drain() const { return read_until_quiet(master, 100); }
  termios modes() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }

  int master = -1;
  int slave = -1;
};

inline bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

}  // namespace test
