#include "host/posix/terminal_keys.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host/posix/input_wait.h"

namespace host {

bool TerminalKeys::check() {
  pump();
  return count_ > 0;
}

std::uint16_t TerminalKeys::read() {
  while (!wait(-1)) {
  }
  const std::uint16_t word = queue_[head_];
  head_ = (head_ + 1) % queue_size;
  --count_;
  return word;
}

bool TerminalKeys::wait(int timeout_ms) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    pump();
    if (count_ > 0) return true;
    if (hung_up_) hang_up();

    int block = -1;
    if (timeout_ms >= 0) {
      const auto passed =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      block = static_cast<int>(std::max<long long>(0, timeout_ms - passed));
    }
    if (decoder_.pending()) {
      const int esc = escape_wait_ms();
      block = block < 0 ? esc : std::min(block, esc);
    }
    if (block == 0) return false;
    // A signal or the wake descriptor just goes round again; the deadline is measured from
    // the start.
    block_for_input(fd_, &events_, block);
    events_.after_block();
  }
}

void TerminalKeys::discard() {
  while (!hung_up_ && read_ready()) count_ = 0;
  head_ = 0;
  count_ = 0;
  decoder_.reset();
}

void TerminalKeys::pump() {
  while (!hung_up_ && queue_size - count_ >= KeyWords::capacity && read_ready()) {
  }
  if (decoder_.pending() && (hung_up_ || escape_wait_ms() == 0)) take(decoder_.timeout());
}

bool TerminalKeys::read_ready() {
  // Read no more bytes than the queue has room for, each byte deciding up to
  // KeyWords::capacity words.
  const std::size_t room = std::min(bytes_.size(), (queue_size - count_) / KeyWords::capacity);
  ssize_t n = static_cast<ssize_t>(events_.take_stopped_keys(bytes_.data(), room));
  if (n == 0) {
    if (!readable_now(fd_)) return false;
    if (const std::size_t cooked = events_.take_cooked_count()) cooked_left_ = cooked;
    n = ::read(fd_, bytes_.data(), room);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;  // look again
    if (n <= 0) {
      hung_up_ = true;
      return false;
    }
  }
  last_byte_ = Clock::now();
  for (ssize_t i = 0; i < n; ++i) {
    std::uint8_t byte = bytes_[static_cast<std::size_t>(i)];
    if (cooked_left_ > 0) {
      --cooked_left_;
      if (byte == '\n') byte = '\r';
    }
    take(decoder_.feed(byte));
  }
  return true;
}

void TerminalKeys::take(const KeyWords& words) {
  for (int i = 0; i < words.count; ++i) {
    queue_[(head_ + count_) % queue_size] = words.word[static_cast<std::size_t>(i)];
    ++count_;
  }
}

// Milliseconds left before a held Esc counts as a lone Esc (rounded up, so 0 means due).
int TerminalKeys::escape_wait_ms() const {
  const auto passed = Clock::now() - last_byte_;
  const auto left = std::chrono::milliseconds(escape_timeout_) - passed;
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

void TerminalKeys::hang_up() {
  std::raise(SIGHUP);
  // Still here: hang-ups are ignored or blocked. With the terminal gone no key can come,
  // so the process ends as the hang-up would have ended it.
  std::signal(SIGHUP, SIG_DFL);
  std::raise(SIGHUP);
  std::_Exit(128 + SIGHUP);
}

}  // namespace host
