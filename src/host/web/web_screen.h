// The screen of the web host: what the video memory's visible page shows, handed to the
// page's script, which draws it (glyphs, VGA palette, cursor) at its next animation frame.
//
// present() copies the visible page, the cursor position and the cursor shape into a fixed
// frame and hands it to the script, only when something changed since the last time. A
// frame: 80 x 25 cells, row by row, a character and an attribute byte each (a 40-column
// mode fills the left half of each row), then six bytes: columns, rows, cursor row, cursor
// column, cursor shape start and end line. The bell is the script's to sound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/video.h"

namespace host {

class WebScreen final : public Presenter {
 public:
  static constexpr int frame_columns = 80;
  static constexpr int frame_rows = 25;
  static constexpr std::size_t frame_size = frame_columns * frame_rows * 2 + 6;

  void present(const Video& video) override;
  void bell() override;

  // The frame of the visible page as it is now (not as last shown), for the page's test
  // hook.
  const std::uint8_t* snapshot(const Video& video);

 private:
  using Frame = std::array<std::uint8_t, frame_size>;
  static void capture(const Video& video, Frame& frame);

  Frame shown_{};
  Frame scratch_{};
  bool shown_once_ = false;
};

}  // namespace host
