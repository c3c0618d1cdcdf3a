// The keyboard of the web host: keystroke words typed on the page (its script maps each
// KeyboardEvent to the word the PC's BIOS gives for that key) in the order they came.
// Waiting for one suspends the program and lets the page run; the screen is shown first,
// so what the program drew is on the page while it waits.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "host/key_source.h"
#include "host/keystrokes.h"
#include "host/video.h"

namespace host {

// The PC keys that the page knows by name: a KeyboardEvent's key name ("ArrowUp", "F5",
// "Tab"), or "NumpadEnter" for the keypad's Enter, whose key name is the other Enter's. The
// page reads the names from the program (web_main.cpp's exports) and asks for each key's
// keystroke words by its row.
struct PageKeyName {
  std::string_view name;
  NamedKey key;
};

// clang-format off
inline constexpr std::array<PageKeyName, 27> page_key_names{{
    {"ArrowUp", NamedKey::up}, {"ArrowDown", NamedKey::down}, {"ArrowRight", NamedKey::right},
    {"ArrowLeft", NamedKey::left}, {"Home", NamedKey::home}, {"End", NamedKey::end},
    {"Insert", NamedKey::ins}, {"Delete", NamedKey::del}, {"PageUp", NamedKey::page_up},
    {"PageDown", NamedKey::page_down}, {"F1", NamedKey::f1}, {"F2", NamedKey::f2},
    {"F3", NamedKey::f3}, {"F4", NamedKey::f4}, {"F5", NamedKey::f5}, {"F6", NamedKey::f6},
    {"F7", NamedKey::f7}, {"F8", NamedKey::f8}, {"F9", NamedKey::f9}, {"F10", NamedKey::f10},
    {"F11", NamedKey::f11}, {"F12", NamedKey::f12}, {"Tab", NamedKey::tab},
    {"Enter", NamedKey::enter}, {"NumpadEnter", NamedKey::keypad_enter},
    {"Escape", NamedKey::escape}, {"Backspace", NamedKey::backspace},
}};
// clang-format on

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
