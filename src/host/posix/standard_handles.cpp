#include "host/posix/standard_handles.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "host/byte_order_mark.h"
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

StandardHandles::StandardHandles(Video& video, int input_fd, int output_fd, HandleKind input_kind,
                                 HandleKind output_kind)
    : video_(video),
      input_fd_(input_fd),
      output_fd_(output_fd),
      input_console_(input_kind == HandleKind::terminal),
      output_console_(output_kind == HandleKind::terminal),
      input_file_(input_kind == HandleKind::file),
      output_terminal_(output_console_),
      sigpipe_possible_(output_kind == HandleKind::pipe || input_console_ || output_console_) {
  set_output_size(0);
}

StandardHandles::~StandardHandles() {
  write_out();
  if (input_end_ > input_next_)
    lseek(input_fd_, -static_cast<off_t>(input_end_ - input_next_), SEEK_CUR);
}

int StandardHandles::read_block() {
  // Gathered output is written out before a read only where it may be awaited. From a regular
  // file nothing waits for the prompts (the answers are all there already) and every read
  // returns at once, so the output goes in whole buffers; a producer at the other end of a
  // pipe sees every prompt before the program waits for its answer (wait_for_input); a person
  // reading a terminal sees each prompt before its answer is taken, and so does a caller
  // where the host cannot look before it reads (write_out_before_every_read). The first read
  // flushes in every case, so that an output that takes nothing fails where it always has.
  if (!input_started_ || output_terminal_ || flush_before_reads_) flush();
  for (;;) {
    // Only a read that would block shows the screen first: input already there (a file, a
    // fast pipe) costs no frame.
    if (!input_file_ && !readable_now(input_fd_)) {
      wait_for_input();
      continue;
    }
    // Until the input has started, the bytes read so far stay at the front of the buffer:
    // they may be the first part of a byte-order mark that a pipe delivers in pieces.
    const std::size_t held = input_started_ ? 0 : input_end_;
    const ssize_t n = read(input_fd_, input_.get() + held, input_buffer_size - held);
    if (n > 0 || (n == 0 && held > 0)) {
      input_next_ = 0;
      input_end_ = held + static_cast<std::size_t>(n);
      if (!input_started_) {
        // One UTF-8 byte-order mark at the very start (files saved by Windows editors) is
        // not part of the input.
        const std::size_t marked = byte_order_mark_part(input_.get(), input_end_);
        if (n > 0 && marked == input_end_ && marked < byte_order_mark.size()) continue;
        if (marked == byte_order_mark.size()) input_next_ = marked;
        input_started_ = true;
      }
      if (input_next_ == input_end_) continue;
      return input_[input_next_++];
    }
    if (n == 0) return end_of_input;
    if (errno == EINTR) continue;
    // A descriptor left non-blocking whose bytes another reader took: wait again.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_for_input();
      continue;
    }
    return read_error;
  }
}

void StandardHandles::wait_for_input() {
  flush();
  block_for_input(input_fd_, events_, -1);
}

void StandardHandles::write_through(const std::uint8_t* bytes, std::size_t count) {
  if (output_console_) {
    for (std::size_t i = 0; i < count; ++i) video_.teletype(bytes[i]);
    return;
  }
  while (count > 0) {
    if (output_size() == output_buffer_size) flush();
    const std::size_t size = output_size();
    const std::size_t n = std::min(count, output_buffer_size - size);
    std::memcpy(output_.get() + size, bytes, n);
    set_output_size(size + n);
    bytes += n;
    count -= n;
  }
}

void StandardHandles::write_as_lines(const Charset& charset) {
  output_console_ = false;
  if (output_terminal_) line_charset_ = &charset;
  set_output_size(output_size());
}

void StandardHandles::set_output_size(std::size_t size) {
  std::uint8_t* const next = output_.get() + size;
  set_output_window(next, output_console_ ? next : output_.get() + output_buffer_size);
}

void StandardHandles::flush() { check_written(write_out()); }

void StandardHandles::finish() {
  flush();
  if (line_charset_ == nullptr || line_column_ == 0 || output_failed_) return;
  line_column_ = 0;
  check_written(write_bytes("\r\n", 2));
}

void StandardHandles::check_written(int error) {
  if (error == 0 || output_failed_) return;
  output_failed_ = true;
  std::signal(SIGPIPE, SIG_IGN);
  output_fd_ = 2;
  throw OutputError{output_failure(error)};
}

int StandardHandles::write_out() {
  const std::size_t size = output_size();
  int error = 0;
  if (line_charset_ == nullptr || output_failed_) {
    error = write_bytes(output_.get(), size);
  } else {
    char glyphs[line_chunk * Charset::max_character_bytes];
    for (std::size_t next = 0; next < size && error == 0;)
      error = write_bytes(glyphs, make_glyphs(next, size, glyphs));
  }
  set_output_size(0);
  return error;
}

std::size_t StandardHandles::make_glyphs(std::size_t& next, std::size_t size, char* out) {
  std::size_t made = 0;
  const std::size_t end = std::min(size, next + line_chunk);
  for (; next < end; ++next) {
    const std::uint8_t byte = output_[next];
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
      if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return n < 0 ? errno : ENOSPC;  // nothing written: the device is full
  }
  return 0;
}

}  // namespace host
