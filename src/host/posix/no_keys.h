// The key source of a run whose standard input is not a terminal: no keystroke ever arrives
// (the typed input is read from standard input instead). Waiting sleeps in poll() and never
// spins; a wait without a limit lasts until a signal ends the process.
#pragma once

#include <poll.h>

#include <cstdint>

#include "host/key_source.h"

namespace host {

class NoKeys final : public KeySource {
 public:
  bool check() override { return false; }
  std::uint16_t read() override {
    for (;;) poll(nullptr, 0, -1);
  }
  bool wait(int timeout_ms) override {
    poll(nullptr, 0, timeout_ms);
    return false;
  }
  void discard() override {}
};

}  // namespace host
