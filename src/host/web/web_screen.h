// The screen of the web host: what the video memory's visible page shows, handed to the
// page's script, which draws it (glyphs, VGA palette, cursor) at its next animation frame.
//
// present() copies the visible page (character and attribute byte of each cell, row by row),
// the cursor position and the cursor shape into a fixed area and tells the script, only
// when something changed since the last time. The bell is the script's to sound.
#pragma once

#include <array>
#include <cstdint>

#include "host/video.h"

namespace host {

class WebScreen final : public Presenter {
 public:
  static constexpr int max_columns = 80;
  static constexpr int max_rows = 25;

  void present(const Video& video) override;
  void bell() override;

  // The visible page as it is now (not as last shown): for the page's test hook and for
  // reading the screen's text.
  const std::uint8_t* snapshot(const Video& video);

 private:
  // What present() and snapshot() fill: the cells, then columns, rows, cursor row and
  // column, cursor shape start and end.
  struct Frame {
    std::array<std::uint8_t, max_columns * max_rows * 2> cells{};
    std::array<std::uint8_t, 6> state{};
    friend bool operator==(const Frame&, const Frame&) = default;
  };
  static void capture(const Video& video, Frame& frame);

  Frame shown_{};
  Frame scratch_{};
  bool shown_once_ = false;
};

}  // namespace host
