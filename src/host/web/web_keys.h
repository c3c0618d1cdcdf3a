// The keyboard of the web host: keystroke words typed on the page (its script maps each
// KeyboardEvent to the word the PC's BIOS gives for that key) in the order they came.
// Waiting for one suspends the program and lets the page run; the screen is shown first,
// so what the program drew is on the page while it waits.
#pragma once

#include <cstdint>

#include "host/key_source.h"
#include "host/video.h"

namespace host {

class WebKeys final : public KeySource {
 public:
  explicit WebKeys(Video& video) : video_(video) {}

  bool check() override;
  std::uint16_t read() override;
  bool wait(int timeout_ms) override;
  void discard() override;

 private:
  Video& video_;
};

}  // namespace host
