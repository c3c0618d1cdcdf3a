// The keyboard of the web host: keystroke words typed on the page (its script maps each
// KeyboardEvent to the word the PC's BIOS gives for that key) in the order they came.
// Waiting for one suspends the program and lets the page run; the screen is shown first,
// so what the program drew is on the page while it waits.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/key_source.h"
#include "host/keystrokes.h"
#include "host/video.h"

namespace host {

// The PC key of a key the page names: its KeyboardEvent key name ("ArrowUp", "F5", "Tab"),
// or "NumpadEnter" for the keypad's Enter, whose key name is the other Enter's. False for
// every other name.
bool page_named_key(std::string_view name, NamedKey& key);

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
