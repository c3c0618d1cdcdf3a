/*
 * One descriptor of each sort is opened, and handle_kind must name its kind from the descriptor
 * alone. Several sorts share a kind: a socket counts as a pipe, and a directory as other, the same
 * answer as for a number that is not open.
 */
#include "host/posix/handle_kind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "host/posix/pty.h"

namespace {

// Every kind of descriptor a standard handle can be, and one that is not open.
TEST(HandleKindTest, EachKindOfDescriptorIsToldApart) {
  test::Pty pty;
  ASSERT_TRUE(pty.ok());
  test::Pipe pipe;
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  FILE* file = std::tmpfile();
  const int null_device = open("/dev/null", O_RDONLY);
  const int directory = open("/", O_RDONLY | O_DIRECTORY);
  // Duplicating and closing yields a number that was valid and now names nothing. No descriptor
  // may be opened between here and the checks, since the system hands out the lowest free number
  // and could reuse this one.
  const int closed = dup(null_device);
  close(closed);
  const struct {
    const char* what;
    int fd;
    host::HandleKind kind;
  } cases[] = {{"terminal", pty.slave, host::HandleKind::terminal},
               {"regular file", fileno(file), host::HandleKind::file},
               {"pipe, read end", pipe.read_end, host::HandleKind::pipe},
               {"pipe, write end", pipe.write_end, host::HandleKind::pipe},
               {"socket", sockets[0], host::HandleKind::pipe},
               {"/dev/null", null_device, host::HandleKind::device},
               {"directory", directory, host::HandleKind::other},
               {"closed descriptor", closed, host::HandleKind::other}};
  for (const auto& c : cases) EXPECT_EQ(host::handle_kind(c.fd), c.kind) << c.what;
  std::fclose(file);
  close(null_device);
  close(directory);
  close(sockets[0]);
  close(sockets[1]);
}

}  // namespace
