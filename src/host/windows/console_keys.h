// The keyboard of the console: the key events read from the console's input (ReadConsoleInputW)
// become keystroke words (key_records.h) in a queue that the key source hands out in order.
//
// A key event counts once per repeat (a held key types as often as the console says); key-up
// events, mouse, focus and menu events give nothing; a change of the window's size is told to
// the console's events, which repaint at the next chance. A character made of two UTF-16 units
// (two key events) is joined before it is looked up. Ctrl-Break, which the console hands to the
// process's control handler rather than to its input, comes from the events
// (take_control_keys) as the keystroke 0000h.
//
// Waiting blocks in WaitForMultipleObjects on the console's input and the events' key event,
// never spinning. Before every wait that may block, ConsoleEvents::before_block is called (it
// writes out redirected output and presents the screen); while keys are already waiting
// nothing blocks and it is not called, so pasted text runs at full speed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/key_source.h"
#include "host/windows/key_records.h"

namespace host::windows {

// What the console's key wait needs from the console.
class ConsoleEvents {
 public:
  virtual ~ConsoleEvents() = default;
  // Before every blocking wait: writes out redirected output and presents the screen.
  virtual void before_block() = 0;
  // An event object signalled while the control handler holds keys (null: none).
  virtual void* key_event() const = 0;
  // Copies up to room of the keys the control handler took (Ctrl-Break), in order, and hands
  // them out once; 0: none.
  virtual std::size_t take_control_keys(std::uint16_t* words, std::size_t room) = 0;
  // The console window's size may have changed: the next present repaints everything.
  virtual void window_changed() = 0;
};

class ConsoleKeys final : public KeySource {
 public:
  // input: the console's input handle, its mode already set for key events.
  ConsoleKeys(void* input, ConsoleEvents& events) : input_(input), events_(events) {}

  // Reads the events the console already has, without blocking.
  bool check() override;
  std::uint16_t read() override;
  bool wait(int timeout_ms) override;
  // Drops the queued keystrokes and every event the console has now.
  void discard() override;

 private:
  // Takes every event waiting, as far as the queue has room.
  void pump();
  void push(std::uint16_t word);
  void take_key(const KeyRecord& key, int repeats);

  void* input_;
  ConsoleEvents& events_;
  char16_t high_surrogate_ = 0;  // the first half of a character made of two units

  // The type-ahead queue: a ring of keystroke words. When it is full, further events stay in
  // the console's own buffer until keys are taken (a held key's repeats beyond it are dropped).
  static constexpr std::size_t queue_size = 512;
  std::array<std::uint16_t, queue_size> queue_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace host::windows
