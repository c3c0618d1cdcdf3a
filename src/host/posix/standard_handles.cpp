/*
 * Carries gathered console bytes to one descriptor and reads input from another, blocking for
 * input only after pending output has gone out. write_out drains the buffer, through make_glyphs
 * when a terminal is written as lines, and write_bytes pushes the result to the descriptor. Error
 * numbers travel back up that path, and check_written turns the first into an exception. From then
 * on output_failed_ sends the bytes unconverted to descriptor 2 and later errors are ignored.
 */
#include "host/posix/standard_handles.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "host/posix/input_wait.h"

namespace host {

OutputFailure output_failure(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return OutputFailure::disk_full;
    case EACCES:
    case EPERM:
    case EROFS: return OutputFailure::permission_denied;
    case EPIPE: return OutputFailure::reader_gone;
    default: return OutputFailure::device_error;
  }
}

StandardHandles::StandardHandles(Video& video, int input_fd, int output_fd)
    : StandardHandles(video, input_fd, output_fd, handle_kind(input_fd), handle_kind(output_fd)) {}

// Members are initialized in declaration order, so sigpipe_possible_ can read input_console_ and
// output_terminal_, declared before it.
StandardHandles::StandardHandles(Video& video, int input_fd, int output_fd, HandleKind input_kind,
                                 HandleKind output_kind)
    : BufferedHandles(video, output_kind == HandleKind::terminal),
      input_fd_(input_fd),
      output_fd_(output_fd),
      input_console_(input_kind == HandleKind::terminal),
      input_file_(input_kind == HandleKind::file),
      output_terminal_(output_kind == HandleKind::terminal),
      sigpipe_possible_(output_kind == HandleKind::pipe || input_console_ || output_terminal_) {
  // A person reading a terminal sees each prompt before its answer is taken.
  if (output_terminal_) write_out_before_every_read();
}

StandardHandles::~StandardHandles() {
  // The error number is dropped, since an exception leaving a destructor would end the process.
  write_out();
  const std::size_t unused = input_ahead().size();
  // The cast comes before the minus because negating an unsigned size would wrap; on a pipe the
  // seek fails and changes nothing.
  if (unused > 0) lseek(input_fd_, -static_cast<off_t>(unused), SEEK_CUR);
}

std::ptrdiff_t StandardHandles::read_input(std::uint8_t* to, std::size_t room) {
  for (;;) {
    // Only a read that would block shows the screen first: input already there (a file, a
    // fast pipe) costs no frame, and a producer at the other end of a pipe sees every prompt
    // before the program waits for its answer.
    if (!input_file_ && !readable_now(input_fd_)) {
      wait_for_input();
      continue;
    }
    const ssize_t n = read(input_fd_, to, room);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    // A descriptor left non-blocking whose bytes another reader took: wait again.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_for_input();
      continue;
    }
    return -1;
  }
}

void StandardHandles::wait_for_input() {
  flush();
  block_for_input(input_fd_, events_, -1);
}

void StandardHandles::write_as_lines(const Charset& charset) {
  if (output_terminal_) line_charset_ = &charset;
  gather_output();
}

void StandardHandles::flush() { check_written(write_out()); }

void StandardHandles::finish() {
  flush();
  if (line_charset_ == nullptr || line_column_ == 0 || output_failed_) return;
  // Cleared before the write, so a second call adds no other line end even when this one throws.
  line_column_ = 0;
  check_written(write_bytes("\r\n", 2));
}

void StandardHandles::check_written(int error) {
  if (error == 0 || output_failed_) return;
  // The state changes before the throw, so anything written while the exception is handled already
  // goes to descriptor 2.
  output_failed_ = true;
  std::signal(SIGPIPE, SIG_IGN);
  output_fd_ = 2;
  throw OutputError{output_failure(error)};
}

int StandardHandles::write_out() {
  const std::span<const std::uint8_t> gathered = gathered_output();
  int error = 0;
  if (line_charset_ == nullptr || output_failed_) {
    error = write_bytes(gathered.data(), gathered.size());
  } else {
    char glyphs[line_chunk * Charset::max_character_bytes];
    // make_glyphs advances next, so 2500 gathered bytes go out in turns of 1024, 1024 and 452.
    for (std::size_t next = 0; next < gathered.size() && error == 0;)
      error = write_bytes(glyphs, make_glyphs(gathered, next, glyphs));
  }
  // Emptied after a failure too: the unwritten bytes are dropped, not repeated on descriptor 2.
  empty_output();
  return error;
}

std::size_t StandardHandles::make_glyphs(std::span<const std::uint8_t> gathered, std::size_t& next,
                                         char* out) {
  std::size_t made = 0;
  const std::size_t end = std::min(gathered.size(), next + line_chunk);
  for (; next < end; ++next) {
    const std::uint8_t byte = gathered[next];
    switch (byte) {
      case '\r': line_column_ = 0; break;
      case '\b': line_column_ = std::max(0, line_column_ - 1); break;
      case '\n':
      case '\a': break;
      default: {
        const std::string_view glyph = line_charset_->glyph(byte);
        std::memcpy(out + made, glyph.data(), glyph.size());
        made += glyph.size();
        ++line_column_;
        // Goes on with the for loop, skipping the raw copy that control bytes reach by break. For
        // a, b, BS, c the column runs 1, 2, 1, 2.
        continue;
      }
    }
    out[made++] = static_cast<char>(byte);
  }
  return made;
}

int StandardHandles::write_bytes(const void* bytes, std::size_t count) {
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::write(output_fd_, at, count);
    if (n > 0) {
      at += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{output_fd_, POLLOUT, 0};
      // A hang-up also ends the poll, and the repeated write then reports it; if poll itself
      // fails, its own errno is returned.
      if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return n < 0 ? errno : ENOSPC;  // nothing written: the device is full
  }
  return 0;
}

}  // namespace host
