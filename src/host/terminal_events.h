// What the terminal needs from whoever blocks waiting for its keys: a chance to bring the
// screen up to date (and to repaint after a resize or a continue) before every block, and a
// descriptor that becomes readable when a signal wants that chance again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

class TerminalEvents {
 public:
  virtual ~TerminalEvents() = default;
  // Readable when a signal (resize, continue) wants attention; -1 when there is none.
  virtual int wake_fd() const = 0;
  // Called before every blocking wait for a key: handles pending repaints, drains wake_fd,
  // and presents the screen.
  virtual void before_block() = 0;
  // Called when such a wait has ended (a key, a signal or the time).
  virtual void after_block() {}
  // How many of the bytes waiting on the key terminal were typed while it still had its
  // original modes (before the take-over, or while the process was stopped), as counted at
  // the latest take-over or continue; each count is handed out once, 0 when there is no new
  // one. An Enter typed then arrived as LF (through ICRNL) and counts as Enter.
  virtual std::size_t take_cooked_count() { return 0; }
  // Keys typed in raw mode and not yet read when the process was stopped: the stop takes them
  // out of the terminal, which would otherwise hand them to the shell, and they come before
  // anything read after the continue. Copies up to room of them, handed out once; 0: none.
  virtual std::size_t take_stopped_keys(std::uint8_t* bytes, std::size_t room) {
    static_cast<void>(bytes);
    static_cast<void>(room);
    return 0;
  }
};

}  // namespace host
