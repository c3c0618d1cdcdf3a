// The keyboard of the screen's terminal: the bytes read from its descriptor go through the
// key decoder into a queue of keystroke words, which the key source hands out in order.
//
// Waiting blocks in poll() on the terminal and on the terminal's wake descriptor, with no
// busy loop. Before every poll that may block, TerminalEvents::before_block() is called (the
// key waits' ScreenRefresh: redirected output written out, the screen presented and repainted
// after a resize or a continue); while keys are already waiting nothing blocks and it is not
// called, so type-ahead and pasted text run at full speed.
//
// A lone Esc is decided when no further byte has come for escape_timeout_ms (a test may give
// a longer time, so that a sequence sent in pieces is not taken apart on a slow machine).
//
// Keys that a stop took out of the terminal (TerminalEvents::take_stopped_keys) come first.
// The bytes that were typed while the terminal still had its original modes (see
// TerminalEvents::take_cooked_count) read LF as CR: an Enter typed before the take-over or
// while stopped is an Enter.
//
// End of file or an error on the terminal is its hang-up: once the keys read before it have
// been taken, the next wait ends the process as SIGHUP does (the signal is raised; the
// terminal's handler puts the terminal back and ends with that signal).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "host/key_decoder.h"
#include "host/key_source.h"
#include "host/posix/locale_charset.h"
#include "host/terminal_events.h"

namespace host {

class TerminalKeys final : public KeySource {
 public:
  // fd: the terminal's input, already in raw mode; it is only read, never reconfigured.
  TerminalKeys(int fd, TerminalEvents& events, int escape_timeout = escape_timeout_ms)
      : fd_(fd), events_(events), escape_timeout_(escape_timeout) {}

  // Reads what the terminal has already sent, without blocking.
  bool check() override;
  std::uint16_t read() override;
  bool wait(int timeout_ms) override;
  // Drops the queued keystrokes, a partly received sequence and every byte readable now.
  void discard() override;

 private:
  using Clock = std::chrono::steady_clock;

  void pump();
  // Takes what has arrived, never blocking: the keys a stop took out of the terminal, else
  // what the terminal has now. False when there was nothing (or the terminal hung up).
  bool read_ready();
  void take(const KeyWords& words);
  int escape_wait_ms() const;
  [[noreturn]] static void hang_up();

  int fd_;
  TerminalEvents& events_;
  int escape_timeout_;  // ms
  KeyDecoder decoder_{&LocaleCharset::from_environment()};
  Clock::time_point last_byte_{};
  bool hung_up_ = false;
  std::size_t cooked_left_ = 0;  // bytes still to read that were typed in the original modes

  // The type-ahead queue: a ring of keystroke words. When it is nearly full, further bytes
  // stay in the terminal's own buffer until keys are taken.
  static constexpr std::size_t queue_size = 512;
  std::array<std::uint16_t, queue_size> queue_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::array<std::uint8_t, 128> bytes_{};
};

}  // namespace host
