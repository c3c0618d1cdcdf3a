// A key source for tests: a queue of keystroke words, delivered in order.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>

#include "host/key_source.h"

namespace host {

class ScriptedKeys final : public KeySource {
 public:
  ScriptedKeys() = default;
  ScriptedKeys(std::initializer_list<std::uint16_t> words) : queue_(words) {}

  void push(std::uint16_t word) { queue_.push_back(word); }
  // Queues each byte of text as a keystroke with that character and no scan code.
  void type(const char* text);
  std::size_t pending() const { return queue_.size(); }

  bool check() override { return !queue_.empty(); }
  // An empty script has nothing to block on: reading from it is a test's fault and aborts.
  std::uint16_t read() override;
  bool wait(int) override { return check(); }
  void discard() override {
    queue_.clear();
    ++discards;
  }

  int discards = 0;

 private:
  std::deque<std::uint16_t> queue_;
};

}  // namespace host
