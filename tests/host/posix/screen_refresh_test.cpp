#include "host/posix/screen_refresh.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "host/posix/pipe.h"
#include "host/posix/pty.h"
#include "host/posix/standard_handles.h"
#include "host/posix/terminal.h"
#include "host/video.h"

namespace {

// Before a block, the refresh of key waits writes out the gathered redirected output and then
// draws the screen; the refresh of input waits only draws, leaving the output as gathered.
TEST(ScreenRefreshTest, KeyWaitsWriteOutTheOutputAndBothDrawTheScreen) {
  for (const bool with_output : {false, true}) {
    SCOPED_TRACE(with_output);
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    test::Pipe output;
    const int input = open("/dev/null", O_RDONLY);
    host::Terminal terminal(pty.slave, pty.slave);
    host::Video video(terminal);
    {
      host::StandardHandles handles(video, input, output.write_end, host::HandleKind::device,
                                    host::HandleKind::pipe);
      ASSERT_TRUE(terminal.take_over());
      host::ScreenRefresh refresh(terminal, video, with_output ? &handles : nullptr);
      const std::string prompt = "? ";
      handles.write(reinterpret_cast<const std::uint8_t*>(prompt.data()), prompt.size());
      video.set_cell(0, 0, 0, {'Q', 0x1F});
      refresh.before_block();
      EXPECT_EQ(output.available(), with_output ? prompt : "");
      EXPECT_NE(pty.drain().find('Q'), std::string::npos) << "the screen is drawn";
      terminal.restore();
    }
    close(input);
    pty.drain();
  }
}

}  // namespace
