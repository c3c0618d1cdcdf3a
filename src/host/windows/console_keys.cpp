/*
 * Turns console input records into keystroke words in a ring, from which callers take them oldest
 * first. check(), wait() and discard() call pump(), which moves what the console already has into
 * the ring without blocking. Blocking is left to wait(), and read() relies on it.
 */
#include "host/windows/console_keys.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

namespace host::windows {

namespace {

constexpr std::size_t records_per_read = 64;

bool high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool ConsoleKeys::check() {
  pump();
  return count_ > 0;
}

std::uint16_t ConsoleKeys::read() {
  // With a negative timeout wait() returns only once count_ is above zero, so the slot at head_
  // holds a word.
  while (!wait(-1)) {
  }
  const std::uint16_t word = queue_[head_];
  head_ = (head_ + 1) % queue_size;
  --count_;
  return word;
}

bool ConsoleKeys::wait(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (;;) {
    pump();
    if (count_ > 0) return true;
    DWORD block = INFINITE;
    if (timeout_ms >= 0) {
      const auto passed =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      // With a timeout of 50 and 20 ms passed, the block is 30 ms; a timeout of 0 returns here
      // after one pump, before before_block().
      if (passed >= timeout_ms) return false;
      block = static_cast<DWORD>(timeout_ms - passed);
    }
    events_.before_block();
    HANDLE objects[2] = {input_, events_.key_event()};
    const DWORD count = objects[1] != nullptr ? 2 : 1;
    // Whatever ends the wait (an event, a break, the time, a failure), the loop looks again;
    // the deadline is measured from the start.
    if (WaitForMultipleObjects(count, objects, FALSE, block) == WAIT_FAILED) Sleep(10);
  }
}

void ConsoleKeys::discard() {
  // One pump stops when the ring runs short of room, so this repeats until a pump adds nothing.
  do {
    head_ = 0;
    count_ = 0;
    pump();
  } while (count_ > 0);
  high_surrogate_ = 0;
}

void ConsoleKeys::pump() {
  std::array<std::uint16_t, 16> control_keys;
  // These keys are handed out once, so no more are asked for than the ring can hold.
  const std::size_t taken = events_.take_control_keys(
      control_keys.data(), std::min(control_keys.size(), queue_size - count_));
  for (std::size_t i = 0; i < taken; ++i) push(control_keys[i]);
  std::array<INPUT_RECORD, records_per_read> records;
  // Room for a whole batch is required, so reading stops once more than 448 words are queued.
  while (queue_size - count_ >= records.size()) {
    DWORD waiting = 0;
    // ReadConsoleInputW would block on an empty buffer, so the count is asked first.
    if (!GetNumberOfConsoleInputEvents(input_, &waiting) || waiting == 0) return;
    DWORD got = 0;
    const DWORD wanted = std::min<DWORD>(waiting, records.size());
    if (!ReadConsoleInputW(input_, records.data(), wanted, &got) || got == 0) return;
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& record = records[i];
      if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) events_.window_changed();
      if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
      KeyRecord key{event.wVirtualKeyCode, event.wVirtualScanCode, event.dwControlKeyState, 0};
      const auto unit = static_cast<char16_t>(event.uChar.UnicodeChar);
      if (high_surrogate(unit)) {
        high_surrogate_ = unit;
        continue;
      }
      if (low_surrogate(unit)) {
        if (high_surrogate_ == 0) continue;
        // D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        key.character = 0x10000 + ((static_cast<char32_t>(high_surrogate_) - 0xD800) << 10) +
                        (static_cast<char32_t>(unit) - 0xDC00);
      } else {
        key.character = unit;
      }
      high_surrogate_ = 0;
      take_key(key, std::max<int>(1, event.wRepeatCount));
    }
  }
}

void ConsoleKeys::take_key(const KeyRecord& key, int repeats) {
  const std::optional<std::uint16_t> word = keystroke_word(key);
  if (!word) return;
  for (int i = 0; i < repeats && count_ < queue_size; ++i) push(*word);
}

void ConsoleKeys::push(std::uint16_t word) {
  if (count_ == queue_size) return;
  // With head_ 510 and count_ 5 the word goes to slot 3.
  queue_[(head_ + count_) % queue_size] = word;
  ++count_;
}

}  // namespace host::windows
