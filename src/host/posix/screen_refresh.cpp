#include "host/posix/screen_refresh.h"

namespace host {

void ScreenRefresh::before_block() {
  if (output_ != nullptr) output_->flush();
  terminal_.present(video_);
}

}  // namespace host
