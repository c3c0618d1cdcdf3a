// Standard input and output as DOS handles 0 and 1, over the process's descriptors (the
// buffers and the console's teletype: BufferedHandles).
//
// A handle is the console when its descriptor is a terminal (see handle_kind, asked once for
// each descriptor). Redirected output is written to the descriptor when the buffer fills, at
// flush(), and before a read of standard input where someone may be waiting for it (see
// read_input), so a transcript costs few system calls and a program at the other end of a
// pipe sees each prompt before it is asked to answer. A write that fails or is cut short
// throws OutputError (the program has SIGPIPE ignored where the output is a pipe or a socket,
// so a closed pipe is the error EPIPE); from then on the bytes go to standard error instead,
// where the report of the failure belongs, and failures there are not examined (SIGPIPE is
// ignored from then on, standard error being a pipe as often as not).
//
// When the next read of standard input would block (a slow pipe, a producer still computing),
// the events (the input waits' ScreenRefresh, when a terminal shows the screen) get
// before_block first, so the screen shows while the program waits, and their wake descriptor
// ends the block for a repaint after a resize or a continue; while input is already there
// nothing is presented. At the end, input read ahead but not used is given back where the
// descriptor can seek (a file), so whatever reads the file next starts where the program
// stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/buffered_handles.h"
#include "host/charset.h"
#include "host/posix/handle_kind.h"
#include "host/terminal_events.h"
#include "host/video.h"

namespace host {

// The failure that the error number of a failed write of standard output stands for:
// disk_full for ENOSPC, EDQUOT and EFBIG, permission_denied for EACCES, EPERM and EROFS,
// reader_gone for EPIPE, device_error for any other.
OutputFailure output_failure(int error);

class StandardHandles final : public BufferedHandles {
 public:
  // The descriptors' kinds asked here (handle_kind), or given where they are known already.
  explicit StandardHandles(Video& video, int input_fd = 0, int output_fd = 1);
  StandardHandles(Video& video, int input_fd, int output_fd, HandleKind input_kind,
                  HandleKind output_kind);
  // Flushes the output and gives back unused input.
  ~StandardHandles() override;
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;

  bool input_is_console() const override { return input_console_; }
  // Whether a SIGPIPE could cut the run short: standard output is a pipe or a socket (a write
  // may find its reader gone), or either handle is a terminal (which must never be left taken
  // over). The program then has SIGPIPE ignored before the run begins, so that a write to a
  // closed pipe fails with EPIPE and the run ends as that failure says.
  bool sigpipe_possible() const { return sigpipe_possible_; }
  // Told before a read of standard input blocks (null: none, the default): the input waits'
  // ScreenRefresh, which holds no handles.
  void set_events(TerminalEvents* events) { events_ = events; }
  // Writes out what redirected output has gathered; throws OutputError when that fails.
  void flush() override;
  // The end of the run's output: flush(), and on a terminal written as lines whose last line
  // is not ended, a line end (CR LF), so that the shell goes on at the start of a line.
  void finish() override;
  // Standard output is written as a file is, also when it is a terminal (one that cannot
  // show the screen). On a terminal each byte goes out as the glyph of its code in the
  // terminal's character set, as the screen would show it; only CR, LF, BS and BEL go out as
  // themselves, so no written text (a typed value, NO87's text) can send a control sequence.
  void write_as_lines(const Charset& charset);
  int line_column() const override { return line_column_; }

 private:
  int input_fd_;
  int output_fd_;
  bool input_console_;
  bool input_file_;       // standard input is a regular file: a read never blocks
  bool output_terminal_;  // standard output is a terminal, shown or written as lines
  bool sigpipe_possible_;
  TerminalEvents* events_ = nullptr;
  const Charset* line_charset_ = nullptr;  // a terminal written as lines: its glyphs
  int line_column_ = 0;
  bool output_failed_ = false;  // standard output failed: the bytes go to standard error

  // Reads standard input: from a regular file without looking first (it never blocks, and the
  // output goes out only as the buffer fills), from anything else once it is readable, after
  // wait_for_input where it is not; interrupted reads are retried.
  std::ptrdiff_t read_input(std::uint8_t* to, std::size_t room) override;
  // Writes the gathered output out and blocks until standard input is readable.
  void wait_for_input();
  // Writes the gathered bytes out (as glyphs on a terminal written as lines) and empties the
  // buffer; the error number of a failure, 0 when everything was written.
  int write_out();
  // A write's error number: 0, or the failure (see flush), thrown as OutputError.
  void check_written(int error);
  // Writes count bytes to standard output; the error number of a failure, else 0.
  int write_bytes(const void* bytes, std::size_t count);
  // Turns the bytes of gathered from the index next on into glyphs in out (room for
  // line_chunk of them); moves next past them and gives the number of bytes made.
  std::size_t make_glyphs(std::span<const std::uint8_t> gathered, std::size_t& next, char* out);
  static constexpr std::size_t line_chunk = 1024;
};

}  // namespace host
