// What happens before the program blocks waiting for input in the Windows console: redirected
// output written out, the screen shown.
//
// The screen's wiring runs one way: each part holds only parts further down this list (the
// program's entry point makes them in the opposite order).
//
//   ConsoleKeys      the key waits' ScreenRefresh
//   ScreenRefresh    for key waits: StandardHandles, ConsoleScreen, Video
//   StandardHandles  the input waits' ScreenRefresh, Video (console output goes onto it)
//   ScreenRefresh    for input waits: ConsoleScreen, Video
//   Video            ConsoleScreen, as its presenter (present, bell)
//   ConsoleScreen    none of these
//
// The console writes the video memory and the handles; nothing is drawn until the program is
// about to wait. A wait for a key (ConsoleKeys) or for redirected input (StandardHandles)
// calls its ScreenRefresh's before_block first: the one of key waits writes out what
// redirected output has gathered (so that a program reading it sees each prompt before it is
// asked to answer; the handles write out their own before they wait), and both present the
// video, which repaints everything after a change of the window's size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/handles.h"
#include "host/video.h"
#include "host/windows/console_keys.h"
#include "host/windows/console_screen.h"

namespace host::windows {

class ScreenRefresh final : public ConsoleEvents {
 public:
  // Presents video on screen before each block; output, when not null, is written out first
  // (Handles::flush, which may throw OutputError).
  ScreenRefresh(ConsoleScreen& screen, const Video& video, Handles* output = nullptr)
      : screen_(screen), video_(video), output_(output) {}

  void before_block() override {
    if (output_ != nullptr) output_->flush();
    screen_.present(video_);
  }
  void* key_event() const override { return screen_.key_event(); }
  std::size_t take_control_keys(std::uint16_t* words, std::size_t room) override {
    return screen_.take_control_keys(words, room);
  }
  void window_changed() override { screen_.window_changed(); }

 private:
  ConsoleScreen& screen_;
  const Video& video_;
  Handles* output_;
};

}  // namespace host::windows
