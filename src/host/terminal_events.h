// What the terminal needs from whoever blocks waiting for its keys: a chance to bring the
// screen up to date (and to repaint after a resize or a continue) before every block, and a
// descriptor that becomes readable when a signal wants that chance again.
#pragma once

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
};

}  // namespace host
