// The keyboard as the BIOS extended keyboard services offer it: keystroke words, scan code
// in the high byte and the character in the low byte (0000h is Ctrl-Break).
//
// Implementations: the terminal key decoder, and a scripted queue for tests.
#pragma once

#include <cstdint>

namespace host {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // INT 16h 11h: is a keystroke waiting? Never blocks.
  virtual bool check() = 0;
  // INT 16h 10h: takes the next keystroke, blocking (without spinning) until there is one.
  virtual std::uint16_t read() = 0;
  // Blocks until a keystroke is waiting or timeout_ms has passed (-1: no limit). Returns
  // check(). Used by the key waits so that waiting never burns a core.
  virtual bool wait(int timeout_ms) = 0;
  // Discards every keystroke typed so far (the DOS buffer flush).
  virtual void discard() = 0;
};

}  // namespace host
