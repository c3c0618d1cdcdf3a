#include "host/posix/standard_handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/posix/converters.h"
#include "host/posix/fake_events.h"
#include "host/posix/locale_charset.h"
#include "host/posix/pty.h"

namespace {

// A file holding text, opened for reading.
int file_with(const std::string& text) {
  FILE* f = std::tmpfile();
  std::fputs(text.c_str(), f);
  std::fflush(f);
  const int fd = dup(fileno(f));
  std::fclose(f);
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// What a file holds, read from its start.
std::string file_text(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  for (off_t at = 0; (n = pread(fd, buffer, sizeof buffer, at)) > 0; at += n)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

void write_text(host::Handles& h, const std::string& text) {
  h.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Sends "z" into a pipe unless the test is over within 5 s, so that a wait which is never
// ended fails the test instead of hanging it.
class LateByte {
 public:
  explicit LateByte(const test::Pipe& in)
      : thread_([this, &in] {
          pollfd p{done_.read_end, POLLIN, 0};
          if (poll(&p, 1, 5000) == 0) in.send("z");
        }) {}
  ~LateByte() {
    done_.send("d");
    thread_.join();
  }
  LateByte(const LateByte&) = delete;
  LateByte& operator=(const LateByte&) = delete;

 private:
  test::Pipe done_;
  std::thread thread_;
};

struct StandardHandlesTest : testing::Test {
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

// An output descriptor left non-blocking (a shell's pipe another program set so) takes part
// of a large write-out: the rest waits until the reader makes room, nothing is dropped.
TEST_F(StandardHandlesTest, NonBlockingOutputIsWaitedForAndWrittenWhole) {
  test::Pipe out;
  ASSERT_EQ(fcntl(out.write_end, F_SETFL, fcntl(out.write_end, F_GETFL) | O_NONBLOCK), 0);
  std::string big;
  for (int i = 0; i < 300000; ++i) big += static_cast<char>('a' + i % 26);
  std::string got;
  std::thread reader([&] {  // until everything came, or nothing more for 2 s
    char buffer[4096];
    pollfd p{out.read_end, POLLIN, 0};
    while (got.size() < big.size() && poll(&p, 1, 2000) > 0) {
      const ssize_t n = read(out.read_end, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  });
  bool failed = false;
  try {
    host::StandardHandles h(video, out.read_end, out.write_end);
    write_text(h, big);
    h.flush();
  } catch (const host::OutputError&) {
    failed = true;
  }
  reader.join();
  EXPECT_FALSE(failed) << "the write-out failed";
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big) << "the bytes in order";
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

// After the first read, the gathered output goes out before a read only where it may be
// awaited: never before a read of a regular file, before a read of a pipe only when it
// would block, and before every read while standard output is a terminal or where every
// read is taken as one that may block (write_out_before_every_read).
TEST_F(StandardHandlesTest, LaterReadsFlushOnlyWhereTheOutputMayBeAwaited) {
  enum class Input { file, pipe_with_answer, pipe_waiting };
  const struct {
    Input input;
    bool terminal_output;  // a terminal written as lines
    bool every_read;       // write_out_before_every_read
    bool flushed;
  } cases[] = {{Input::file, false, false, false},
               {Input::pipe_with_answer, false, false, false},
               {Input::pipe_waiting, false, false, true},
               {Input::file, true, false, true},
               {Input::pipe_with_answer, false, true, true}};
  const std::string prompt = "A 1  1   =  ? ";
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.input) * 4 + c.terminal_output * 2 + c.every_read);
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    test::Pipe pipe_in;
    test::Pipe out;
    const int file = file_with("1");
    pipe_in.send("1");
    auto written = [&] { return c.terminal_output ? pty.drain() : out.available(); };
    test::FakeEvents events;
    std::string at_block = "(no block)";
    events.on_block = [&](int) {
      at_block = written();
      pipe_in.send("2");
    };
    {
      host::StandardHandles h(video, c.input == Input::file ? file : pipe_in.read_end,
                              c.terminal_output ? pty.slave : out.write_end);
      if (c.terminal_output) h.write_as_lines(host::Charset::utf8());
      if (c.every_read) h.write_out_before_every_read();
      h.set_events(&events);
      ASSERT_EQ(h.read_byte(), '1');
      write_text(h, prompt);
      if (c.input == Input::pipe_with_answer) pipe_in.send("2");
      const LateByte late(pipe_in);
      EXPECT_EQ(h.read_byte(), c.input == Input::file ? host::end_of_input : '2');
      if (c.input == Input::pipe_waiting) {
        EXPECT_EQ(at_block, prompt) << "everything is out before the read blocks";
      } else {
        EXPECT_EQ(events.calls, 0);
        EXPECT_EQ(written(), c.flushed ? prompt : "");
      }
    }
    close(file);
  }
}

// A terminal written as lines gets every code as its glyph in the terminal's set, only CR,
// LF, BS and BEL as themselves, and at the end a line end where the last line is open; a
// file gets the bytes as they are.
TEST_F(StandardHandlesTest, ATerminalWrittenAsLinesGetsGlyphsAndAnEndedLastLine) {
  std::string all_codes;
  for (int code = 0; code < 256; ++code) all_codes += static_cast<char>(code);
  {
    test::Pipe out;
    host::StandardHandles h(video, out.read_end, out.write_end);
    h.write_as_lines(host::Charset::utf8());
    write_text(h, all_codes);
    h.finish();
    EXPECT_EQ(out.available(), all_codes) << "a file is no terminal: the bytes as they are";
  }
  for (const bool latin1 : {false, true}) {
    SCOPED_TRACE(latin1 ? "Latin-1" : "UTF-8");
    if (latin1 && !test::converts("ISO-8859-1")) GTEST_SKIP() << "no converter for Latin-1 here";
    const host::LocaleCharset charset(latin1 ? "ISO-8859-1" : "UTF-8");
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    termios raw = pty.modes();
    cfmakeraw(&raw);
    tcsetattr(pty.slave, TCSANOW, &raw);
    std::string expected;
    for (int code = 0; code < 256; ++code) {
      const bool passed = code == '\r' || code == '\n' || code == '\b' || code == '\a';
      expected += passed ? std::string(1, static_cast<char>(code))
                         : std::string(charset.glyph(static_cast<std::uint8_t>(code)));
    }
    host::StandardHandles h(video, pty.slave, pty.slave);
    h.write_as_lines(charset);
    write_text(h, all_codes);
    h.flush();
    EXPECT_EQ(pty.drain(), expected);
    EXPECT_EQ(h.line_column(), 256 - 0x0E) << "counted from the CR at 0Dh";
    h.finish();
    EXPECT_EQ(pty.drain(), "\r\n");
    EXPECT_EQ(h.line_column(), 0);
    write_text(h, "?\r\n");
    h.finish();
    EXPECT_EQ(pty.drain(), "?\r\n") << "an ended line is left as it is";
  }
}

TEST_F(StandardHandlesTest, InputAlreadyThereIsReadWithoutPresenting) {
  const int file = file_with("2\r\n1\r\n");
  test::Pipe pipe;
  pipe.send("2\n1\n");
  pipe.close_write();
  for (const int in : {file, pipe.read_end}) {
    test::FakeEvents events;
    host::StandardHandles h(video, in, 1);
    h.set_events(&events);
    int bytes = 0;
    while (h.read_byte() >= 0) ++bytes;
    EXPECT_EQ(bytes, in == file ? 6 : 4);
    EXPECT_EQ(events.calls, 0) << "no frame while input is waiting, nor at its end";
  }
  close(file);
}

TEST_F(StandardHandlesTest, ReadThatWouldBlockShowsEverythingWrittenFirst) {
  test::Pipe in;
  test::Pipe out;
  test::FakeEvents events;
  host::StandardHandles h(video, in.read_end, out.write_end);
  h.set_events(&events);
  write_text(h, "NUMBER OF UNKNOWNS ( N ) = ? ");
  events.on_block = [&](int call) {
    if (call == 1) {
      EXPECT_EQ(out.available(), "NUMBER OF UNKNOWNS ( N ) = ? ") << "flushed before the block";
      in.send("2\n");
    } else {
      in.close_write();
    }
  };
  const LateByte late(in);
  ASSERT_EQ(h.read_byte(), '2');
  EXPECT_EQ(h.read_byte(), '\n');
  EXPECT_EQ(events.calls, 1) << "the bytes of one arrival cost one frame";
  EXPECT_EQ(h.read_byte(), host::end_of_input);
  EXPECT_EQ(events.calls, 2);
}

TEST_F(StandardHandlesTest, WakeDuringABlockedReadGivesTheTerminalItsChanceAgain) {
  test::Pipe in;
  test::Pipe wake;
  test::FakeEvents events;
  events.wake = wake.read_end;
  events.on_block = [&](int call) {
    if (call == 1) {
      wake.send("w");  // a resize arrives while the read waits
    } else {
      EXPECT_EQ(wake.available(), "w");
      in.send("x");
    }
  };
  host::StandardHandles h(video, in.read_end, 1);
  h.set_events(&events);
  const LateByte late(in);
  EXPECT_EQ(h.read_byte(), 'x');
  EXPECT_EQ(events.calls, 2);
}

// A byte-order mark that a pipe delivers in pieces is skipped as a whole one is; the start of
// one that goes on otherwise, or that the input ends in, is input.
TEST_F(StandardHandlesTest, ByteOrderMarkInPiecesIsSkippedAndAPartOneIsInput) {
  const struct {
    std::vector<std::string> pieces;  // the first now, each further one when the read blocks
    std::string input;                // what read_byte hands out
  } cases[] = {
      {{"\xEF\xBB\xBF"
        "2\n"},
       "2\n"},
      {{"\xEF", "\xBB",
        "\xBF"
        "2\n"},
       "2\n"},
      {{"\xEF\xBB", "\xBF"}, ""},
      {{"\xEF\xBB", "2\n"},
       "\xEF\xBB"
       "2\n"},
      {{"\xEF"}, "\xEF"},
      // Only the one at the very start: a second one, at once or in the next read, is input.
      {{"\xEF\xBB\xBF\xEF\xBB\xBF"
        "2\n"},
       "\xEF\xBB\xBF"
       "2\n"},
      {{"\xEF\xBB\xBF",
        "\xEF\xBB\xBF"
        "2\n"},
       "\xEF\xBB\xBF"
       "2\n"},
      {{"2\n\xEF\xBB\xBF"}, "2\n\xEF\xBB\xBF"},
  };
  for (const auto& c : cases) {
    test::Pipe pipe;
    pipe.send(c.pieces[0]);
    test::FakeEvents events;
    events.on_block = [&](int call) {
      if (static_cast<std::size_t>(call) < c.pieces.size()) {
        pipe.send(c.pieces[static_cast<std::size_t>(call)]);
      } else {
        pipe.close_write();
      }
    };
    host::StandardHandles h(video, pipe.read_end, 1);
    h.set_events(&events);
    std::string got;
    for (int byte = h.read_byte(); byte >= 0; byte = h.read_byte())
      got.push_back(static_cast<char>(byte));
    EXPECT_EQ(got, c.input) << testing::PrintToString(c.pieces);
  }
}

TEST_F(StandardHandlesTest, UnusedInputIsGivenBackToTheFile) {
  const int in = file_with("12345");
  {
    host::StandardHandles h(video, in, 1);
    EXPECT_EQ(h.read_byte(), '1');
    EXPECT_EQ(h.read_byte(), '2');
  }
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
    h.take_input(2);
    EXPECT_EQ(h.read_byte(), '4');
  }
  EXPECT_EQ(lseek(in, 0, SEEK_CUR), 4);
  close(in);
}

TEST_F(StandardHandlesTest, FailingReadIsAReadError) {
  const int directory = open("/", O_RDONLY);
  host::StandardHandles h(video, directory, 1);
  EXPECT_EQ(h.read_byte(), host::read_error);
  close(directory);
}

// The system's error numbers of a failed write, sorted into the failures the run tells apart.
TEST(OutputFailureTest, EachErrorNumberIsTheFailureItStandsFor) {
  using host::OutputFailure;
  const struct {
    int error;
    OutputFailure failure;
  } cases[] = {
      {ENOSPC, OutputFailure::disk_full},        {EDQUOT, OutputFailure::disk_full},
      {EFBIG, OutputFailure::disk_full},         {EACCES, OutputFailure::permission_denied},
      {EPERM, OutputFailure::permission_denied}, {EROFS, OutputFailure::permission_denied},
      {EPIPE, OutputFailure::reader_gone},       {EIO, OutputFailure::device_error},
      {EBADF, OutputFailure::device_error},
  };
  for (const auto& c : cases) EXPECT_EQ(host::output_failure(c.error), c.failure) << c.error;
}

// A write that fails throws with the failure it stands for; from then on the bytes go to
// standard error, where nothing more is thrown.
TEST_F(StandardHandlesTest, FailingOutputThrowsOnceThenWritesToStandardError) {
  const auto previous_pipe = std::signal(SIGPIPE, SIG_IGN);  // as the program has it
  test::Pipe closed;
  ::close(closed.read_end);
  closed.read_end = -1;
  const int full = open("/dev/full", O_WRONLY);
  const int read_only = open("/dev/null", O_RDONLY);
  const struct {
    int fd;
    host::OutputFailure failure;
  } cases[] = {{full, host::OutputFailure::disk_full},
               {closed.write_end, host::OutputFailure::reader_gone},
               {read_only, host::OutputFailure::device_error}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failure));
    test::Pipe error_output;
    const int saved_error = dup(2);
    dup2(error_output.write_end, 2);
    {
      host::StandardHandles h(video, read_only, c.fd);
      write_text(h, "X 1   =   1");
      std::optional<host::OutputFailure> thrown;
      try {
        h.flush();
      } catch (const host::OutputError& error) {
        thrown = error.failure;
      }
      EXPECT_EQ(thrown, c.failure);
      write_text(h, "Disk full");
      h.flush();
    }
    dup2(saved_error, 2);
    close(saved_error);
    EXPECT_EQ(error_output.available(), "Disk full");
  }
  close(full);
  close(read_only);
  std::signal(SIGPIPE, previous_pipe);
}

// Once standard output has failed, the report goes to standard error, which may be a pipe
// whose reader is gone: that write must not end the process by SIGPIPE, even where the program
// left SIGPIPE as it found it (output to a file or a device, no terminal).
TEST_F(StandardHandlesTest, ReportAfterAFailureSurvivesAClosedStandardError) {
  const auto previous_pipe = std::signal(SIGPIPE, SIG_DFL);
  test::Pipe closed_error;
  ::close(closed_error.read_end);
  closed_error.read_end = -1;
  const int saved_error = dup(2);
  dup2(closed_error.write_end, 2);
  const int full = open("/dev/full", O_WRONLY);
  const int null_input = open("/dev/null", O_RDONLY);
  std::optional<host::OutputFailure> thrown;
  {
    host::StandardHandles h(video, null_input, full);
    EXPECT_FALSE(h.sigpipe_possible());
    write_text(h, "X 1   =   1");
    try {
      h.flush();
    } catch (const host::OutputError& error) {
      thrown = error.failure;
    }
    write_text(h, "Disk full");
    h.flush();  // to the closed standard error: EPIPE, not examined
  }
  dup2(saved_error, 2);
  close(saved_error);
  close(full);
  close(null_input);
  EXPECT_EQ(thrown, host::OutputFailure::disk_full);
  EXPECT_EQ(std::signal(SIGPIPE, previous_pipe), SIG_IGN);
}

// SIGPIPE needs ignoring where a write of standard output can meet a closed pipe, and
// wherever a terminal is in the run; output to a file or a device has no use for it.
TEST_F(StandardHandlesTest, SigpipeIsPossibleWithAPipedOutputOrATerminal) {
  using host::HandleKind;
  const struct {
    HandleKind input;
    HandleKind output;
    bool possible;
  } cases[] = {{HandleKind::file, HandleKind::file, false},
               {HandleKind::pipe, HandleKind::file, false},
               {HandleKind::file, HandleKind::device, false},
               {HandleKind::file, HandleKind::other, false},
               {HandleKind::file, HandleKind::pipe, true},
               {HandleKind::pipe, HandleKind::pipe, true},
               {HandleKind::terminal, HandleKind::file, true},
               {HandleKind::file, HandleKind::terminal, true},
               {HandleKind::terminal, HandleKind::terminal, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.input) * 8 + static_cast<int>(c.output));
    const host::StandardHandles h(video, -1, -1, c.input, c.output);
    EXPECT_EQ(h.sigpipe_possible(), c.possible);
  }
}

// Runs appended in the output window come out as write_through gathers them: the same bytes,
// written out at the same points (the file's size after every run), and the same failure.
TEST_F(StandardHandlesTest, WritesInTheWindowComeOutAsWriteThroughWritesThem) {
  std::minstd_rand draw(9);
  std::vector<std::string> runs;
  std::size_t total = 0;
  while (total < 3 * host::StandardHandles::output_buffer_size) {
    const std::size_t length = draw() % 50 == 0 ? draw() % 70000 : draw() % 40;
    std::string run(length, ' ');
    for (char& c : run) c = static_cast<char>(draw());
    total += length;
    runs.push_back(std::move(run));
  }
  const int input = file_with("");
  const int fast_file = file_with("");
  const int reference_file = file_with("");
  {
    host::StandardHandles fast(video, input, fast_file);
    host::StandardHandles reference(video, input, reference_file);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      write_text(fast, runs[i]);
      reference.write_through(reinterpret_cast<const std::uint8_t*>(runs[i].data()),
                              runs[i].size());
      if (i % 97 == 0) {
        fast.flush();
        reference.flush();
      }
      ASSERT_EQ(file_text(fast_file).size(), file_text(reference_file).size()) << "run " << i;
    }
  }
  EXPECT_EQ(file_text(fast_file), file_text(reference_file));
  EXPECT_EQ(file_text(fast_file).size(), total);

  // On a full device both fail at the same run, the first that finds the buffer full.
  const int full = open("/dev/full", O_WRONLY);
  auto failing_run = [&](bool through) {
    host::StandardHandles h(video, input, full);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      try {
        if (through)
          h.write_through(reinterpret_cast<const std::uint8_t*>(runs[i].data()), runs[i].size());
        else
          write_text(h, runs[i]);
      } catch (const host::OutputError& error) {
        EXPECT_EQ(error.failure, host::OutputFailure::disk_full);
        return i;
      }
    }
    return runs.size();
  };
  const std::size_t failed_at = failing_run(false);
  EXPECT_LT(failed_at, runs.size());
  EXPECT_EQ(failed_at, failing_run(true));
  for (const int fd : {input, fast_file, reference_file, full}) close(fd);
}

TEST_F(StandardHandlesTest, ConsoleOutputGoesOntoTheScreenThroughTheTeletype) {
  test::Pty pty;
  ASSERT_TRUE(pty.ok());
  host::StandardHandles h(video, pty.slave, pty.slave);
  EXPECT_TRUE(h.input_is_console());
  EXPECT_TRUE(h.output_is_console());
  video.set_cursor_position(0, {2, 0});
  write_text(h, "\r\nOverflow\a");
  h.flush();
  EXPECT_EQ(video.cell(0, 3, 0).character, 'O');
  EXPECT_EQ(video.cell(0, 3, 7).character, 'w');
  EXPECT_EQ(video.cursor_position(0), (host::CursorPosition{3, 8}));
  EXPECT_EQ(presenter.bells, 1);
  EXPECT_EQ(pty.drain(), "") << "nothing written to the terminal directly";
}

}  // namespace
