// A stand-in for the terminal's events in tests of the code that blocks for input: counts the
// before_block calls and may run a step on a given call.
#pragma once

#include <functional>

#include "host/terminal_events.h"

namespace test {

struct FakeEvents final : host::TerminalEvents {
  int wake = -1;
  int calls = 0;
  std::function<void(int)> on_block;
  int wake_fd() const override { return wake; }
  void before_block() override {
    ++calls;
    if (on_block) on_block(calls);
  }
};

}  // namespace test
