/*
 * Flushes pending output before presenting, so the echo starts from the current column.
 */
#include "host/posix/screen_refresh.h"

namespace host {

void ScreenRefresh::before_block() {
  if (output_ != nullptr) {
    output_->flush();
    terminal_.set_line_column(output_->line_column());
  }
  terminal_.present(video_);
}

}  // namespace host
