// The line editor seen from the keyboard: a key source that notes the cursor at each key, and
// the headless host with it.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "console/console_host.h"
#include "console/display.h"
#include "host/key_source.h"
#include "host/video.h"

namespace test {

// A key source that notes the cursor as each key is taken, and gives Enter once the script
// is used up (so the break's "Hit any key" wait ends).
class NotingKeys final : public host::KeySource {
 public:
  static constexpr std::uint16_t enter_word = 0x1C0D;
  explicit NotingKeys(host::Video& video) : video_(video) {}
  void push(std::uint16_t word) { queue_.push_back(word); }
  bool check() override { return true; }
  std::uint16_t read() override {
    shapes.push_back(video_.cursor_shape());
    positions.push_back(video_.cursor_position(0));
    if (queue_.empty()) return enter_word;
    const std::uint16_t word = queue_.front();
    queue_.pop_front();
    return word;
  }
  bool wait(int) override { return true; }
  void discard() override { queue_.clear(); }

  std::vector<host::CursorShape> shapes;
  std::vector<host::CursorPosition> positions;

 private:
  host::Video& video_;
  std::deque<std::uint16_t> queue_;
};

// The headless host with the noting keys, its console started.
struct NotingHost : HeadlessHost<NotingKeys> {
  explicit NotingHost(HostOptions options = {}) : HeadlessHost(options) {
    console::console_start(con);
  }
};

}  // namespace test
