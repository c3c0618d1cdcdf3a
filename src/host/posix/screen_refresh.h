// What happens before the program blocks waiting for input on a POSIX terminal: redirected
// output written out, pending repaints done, the screen shown.
//
// The screen's wiring runs one way: each part holds only parts further down this list (the
// program's entry point makes them in the opposite order).
//
//   TerminalKeys     the key waits' ScreenRefresh
//   ScreenRefresh    for key waits: StandardHandles, Terminal, Video
//   StandardHandles  the input waits' ScreenRefresh, Video (console output goes onto it)
//   ScreenRefresh    for input waits: Terminal, Video
//   Video            Terminal, as its presenter (present, bell)
//   Terminal         none of these
//
// The console writes the video memory and the handles; nothing is drawn until the program is
// about to wait. A wait for a key (TerminalKeys) or for redirected input (StandardHandles)
// calls its ScreenRefresh's before_block first: the one of key waits writes out what
// redirected output has gathered (so that a program reading it sees each prompt before it is
// asked to answer; the handles write out their own before they wait), and both have the
// terminal settle its pending repaints and present the video. The terminal's wake pipe ends a
// wait early when a resize or a continue wants another refresh.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/handles.h"
#include "host/posix/terminal.h"
#include "host/terminal_events.h"
#include "host/video.h"

namespace host {

class ScreenRefresh final : public TerminalEvents {
 public:
  // Presents video on terminal before each block; output, when not null, is written out
  // first (Handles::flush, which may throw OutputError).
  ScreenRefresh(Terminal& terminal, const Video& video, Handles* output = nullptr)
      : terminal_(terminal), video_(video), output_(output) {}

  int wake_fd() const override { return terminal_.wake_fd(); }
  void before_block() override;
  void after_block() override { terminal_.after_block(); }
  std::size_t take_cooked_count() override { return terminal_.take_cooked_count(); }
  std::size_t take_stopped_keys(std::uint8_t* bytes, std::size_t room) override {
    return terminal_.take_stopped_keys(bytes, room);
  }

 private:
  Terminal& terminal_;
  const Video& video_;
  Handles* output_;
};

}  // namespace host
