/*
 * Checks byte input and output over a pair of descriptors, with a pipe, a temporary file, a
 * directory or a pseudo-terminal behind them. On a pipe or file, written text is held until a
 * flush or a read of input, and input is read ahead of what is asked for. On a terminal, output
 * becomes cells of the fixture's video instead. Several tests end the handles in an inner block,
 * since what they check next is the file offset left behind.
 */
#include "host/standard_handles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>

#include "host/pty.h"

namespace {

// A file holding text, opened for reading.
int file_with(const std::string& text) {
  FILE* f = std::tmpfile();
  std::fputs(text.c_str(), f);
  std::fflush(f);
  // The duplicate keeps the unnamed file alive after fclose and shares its offset, which the write
  // left at the end, hence the seek to 0. The caller closes it.
  const int fd = dup(fileno(f));
  std::fclose(f);
  lseek(fd, 0, SEEK_SET);
  return fd;
}

void write_text(host::Handles& h, const std::string& text) {
  h.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

struct StandardHandlesTest : testing::Test {
  // Declared before video, which is constructed from it.
  host::NullPresenter presenter;
  host::Video video{presenter};
};

TEST_F(StandardHandlesTest, RedirectedOutputIsGatheredAndFlushedWhole) {
  test::Pipe out;
  host::StandardHandles h(video, out.read_end, out.write_end);
  EXPECT_FALSE(h.output_is_console());
  write_text(h, "A 1  =  ? ");
  EXPECT_EQ(out.available(), "") << "nothing written per item";
  h.flush();
  EXPECT_EQ(out.available(), "A 1  =  ? ");
  std::string big;
  for (int i = 0; i < 10000; ++i) big += static_cast<char>('a' + i % 26);
  write_text(h, big);
  h.flush();
  EXPECT_EQ(out.available(), big) << "a transcript larger than the buffer arrives in order";
  EXPECT_EQ(video.cell(0, 0, 0).character, ' ') << "nothing on the screen";
}

TEST_F(StandardHandlesTest, ReadingInputFlushesOutputFirstAndEndsWithEndOfInput) {
  test::Pipe out;
  const int in = file_with("7\r\n");
  {
    host::StandardHandles h(video, in, out.write_end);
    EXPECT_FALSE(h.input_is_console());
    write_text(h, "? ");
    EXPECT_EQ(h.read_byte(), '7');
    EXPECT_EQ(out.available(), "? ") << "the prompt is out before the answer is read";
    EXPECT_EQ(h.read_byte(), '\r');
    EXPECT_EQ(h.read_byte(), '\n');
    EXPECT_EQ(h.read_byte(), host::end_of_input);
    EXPECT_EQ(h.read_byte(), host::end_of_input);
  }
  close(in);
}

TEST_F(StandardHandlesTest, UnusedInputIsGivenBackToTheFile) {
  const int in = file_with("12345");
  {
    host::StandardHandles h(video, in, 1);
    EXPECT_EQ(h.read_byte(), '1');
    EXPECT_EQ(h.read_byte(), '2');
  }
  // The offset is shared with the handles, so it shows the read-ahead undone: two bytes taken,
  // offset 2.
  EXPECT_EQ(lseek(in, 0, SEEK_CUR), 2);
  close(in);
}

// The bytes read ahead are there to be taken in runs, as read_byte would take them.
TEST_F(StandardHandlesTest, InputReadAheadIsTakenInRuns) {
  const int in = file_with("12345");
  {
    host::StandardHandles h(video, in, 1);
    EXPECT_TRUE(h.input_ahead().empty()) << "nothing read yet";
    EXPECT_EQ(h.read_byte(), '1');
    const std::span<const std::uint8_t> ahead = h.input_ahead();
    EXPECT_EQ(std::string(ahead.begin(), ahead.end()), "2345");
    // Drops '2' and '3', so '4' comes next; with the first byte that makes four taken, the offset
    // expected below.
    h.take_input(2);
    EXPECT_EQ(h.read_byte(), '4');
  }
  EXPECT_EQ(lseek(in, 0, SEEK_CUR), 4);
  close(in);
}

TEST_F(StandardHandlesTest, FailingReadIsAReadError) {
  // A directory opens read-only, but read() on it fails, which must differ from end of input.
  const int directory = open("/", O_RDONLY);
  host::StandardHandles h(video, directory, 1);
  EXPECT_EQ(h.read_byte(), host::read_error);
  close(directory);
}

TEST_F(StandardHandlesTest, ConsoleOutputGoesOntoTheScreenThroughTheTeletype) {
  test::Pty pty;
  ASSERT_TRUE(pty.ok());
  host::StandardHandles h(video, pty.slave, pty.slave);
  EXPECT_TRUE(h.input_is_console());
  EXPECT_TRUE(h.output_is_console());
  video.set_cursor_position(0, {2, 0});
  // From row 2 the CR LF leads to row 3, column 0; eight letters fill columns 0 to 7 and leave the
  // cursor at 8, which the bell does not move.
  write_text(h, "\r\nOverflow\a");
  h.flush();
  EXPECT_EQ(video.cell(0, 3, 0).character, 'O');
  EXPECT_EQ(video.cell(0, 3, 7).character, 'w');
  EXPECT_EQ(video.cursor_position(0), (host::CursorPosition{3, 8}));
  EXPECT_EQ(presenter.bells, 1);
  EXPECT_EQ(pty.drain(), "") << "nothing written to the terminal directly";
}

}  // namespace
