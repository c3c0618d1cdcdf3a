// Descriptor helpers for the host tests: reading what has arrived, and a pipe to stand for a
// terminal's input or a redirected standard handle.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

namespace test {

// Whether fd has something to read now: bytes, end of file or an error.
inline bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

// Everything that arrives on fd until it has been quiet for quiet_ms (0: what is there now).
inline std::string read_until_quiet(int fd, int quiet_ms) {
  std::string out;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, quiet_ms) > 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_write();
    if (read_end >= 0) ::close(read_end);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  void send(const std::string& s) const {
    EXPECT_EQ(::write(write_end, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
  // What has been written to the pipe and not yet read.
  std::string available() const { return read_until_quiet(read_end, 0); }

  int read_end = -1;
  int write_end = -1;
};

}  // namespace test
