// The key source of a run whose standard input is not the console: no keystroke ever arrives
// (the typed input is read from standard input instead). Waiting sleeps and never spins; a
// wait without a limit lasts until a control event ends the process.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/key_source.h"

namespace host::windows {

class NoConsoleKeys final : public KeySource {
 public:
  bool check() override { return false; }
  std::uint16_t read() override {
    for (;;) Sleep(INFINITE);
  }
  bool wait(int timeout_ms) override {
    Sleep(timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
    return false;
  }
  void discard() override {}
};

}  // namespace host::windows
