// Standard input and output as DOS handles 0 and 1, over the process's descriptors.
//
// A handle is the console when its descriptor is a terminal (see handle_kind, asked once for
// each descriptor). While standard output is the console, written bytes go onto the video
// memory through the BIOS teletype (Video::teletype): they show on the screen at the cursor
// at the next present. Otherwise they are gathered in a fixed buffer of output_buffer_size
// bytes and written to the descriptor when it fills, at flush(), and before a read of standard
// input where someone may be waiting for them (see read_byte), so a transcript costs few system
// calls and a program at the other end of a pipe sees each prompt before it is asked to
// answer. A write that fails or is cut short throws OutputError (the program has SIGPIPE ignored
// where the output is a pipe or a socket, so a closed pipe is the error EPIPE); from then on
// the bytes go to standard error instead, where the report of the failure belongs, and
// failures there are not examined (SIGPIPE is ignored from then on, standard error being a
// pipe as often as not).
//
// Standard input is read in blocks of up to input_buffer_size bytes into a fixed buffer;
// read_byte hands out one byte at a time. One UTF-8 byte-order mark at the very start is skipped,
// also when a pipe delivers it in pieces. When the next read would block (a slow pipe, a producer
// still computing), the events (the input waits' ScreenRefresh, when a terminal shows the screen)
// get before_block first, so the screen shows while the program waits, and their wake
// descriptor ends the block for a repaint after a resize or a continue; while input is
// already there nothing is presented. At the
// end, input read ahead but not used is given back where the descriptor can seek (a file),
// so whatever reads the file next starts where the program stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "host/charset.h"
#include "host/handles.h"
#include "host/posix/handle_kind.h"
#include "host/terminal_events.h"
#include "host/video.h"

namespace host {

// The failure that the error number of a failed write of standard output stands for:
// disk_full for ENOSPC, EDQUOT and EFBIG, permission_denied for EACCES, EPERM and EROFS,
// reader_gone for EPIPE, device_error for any other.
OutputFailure output_failure(int error);

class StandardHandles final : public Handles {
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
  bool output_is_console() const override { return output_console_; }
  // Whether a SIGPIPE could cut the run short: standard output is a pipe or a socket (a write
  // may find its reader gone), or either handle is a terminal (which must never be left taken
  // over). The program then has SIGPIPE ignored before the run begins, so that a write to a
  // closed pipe fails with EPIPE and the run ends as that failure says.
  bool sigpipe_possible() const { return sigpipe_possible_; }
  // The sizes of the two buffers: the input of a full N = 89 system in one read (short
  // numbers, about 75 KB) or two (15 to 17 digits, about 180 KB), its dialogue (330 to 430 KB)
  // in three writes. Only the pages that a run fills are taken up.
  static constexpr std::size_t input_buffer_size = 98304;
  static constexpr std::size_t output_buffer_size = 147456;

  // One byte: 0..255; end_of_input at the end of the file; read_error when the read fails
  // (interrupted reads are retried). When the buffer is empty, the gathered output is written
  // out first where it may be awaited: before the first read (so an output that takes no byte,
  // a full device or a closed descriptor, fails at the first prompt), before every read while
  // standard output is a terminal (written as lines), and before every read that would block.
  // Input from a regular file never blocks: it is read without looking first, and the output
  // goes out only as the buffer fills.
  int read_byte() override {
    if (input_next_ < input_end_) return input_[input_next_++];
    return read_block();
  }
  std::span<const std::uint8_t> input_ahead() const override {
    return {input_.get() + input_next_, input_end_ - input_next_};
  }
  void take_input(std::size_t count) override { input_next_ += count; }
  void write_through(const std::uint8_t* bytes, std::size_t count) override;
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
  // The gathered output is written out before every read of standard input, for a host that
  // cannot tell beforehand whether a read would block (the web host's redirected run):
  // every read is taken as one that may.
  void write_out_before_every_read() { flush_before_reads_ = true; }

 private:
  Video& video_;
  int input_fd_;
  int output_fd_;
  bool input_console_;
  bool output_console_;
  bool input_file_;       // standard input is a regular file: a read never blocks
  bool output_terminal_;  // standard output is a terminal, shown or written as lines
  bool sigpipe_possible_;
  bool flush_before_reads_ = false;  // see write_out_before_every_read
  TerminalEvents* events_ = nullptr;
  const Charset* line_charset_ = nullptr;  // a terminal written as lines: its glyphs
  int line_column_ = 0;
  // The buffers are taken from the heap once, at construction: the handles stay small where
  // they are made (on the stack of the program's start), and a start-up short of memory says
  // "Out of memory" through the new handler instead of failing to grow the stack.
  std::unique_ptr<std::uint8_t[]> input_{new std::uint8_t[input_buffer_size]};
  std::size_t input_next_ = 0;
  std::size_t input_end_ = 0;
  bool input_started_ = false;  // a block has been read
  // The gathered output fills the buffer from its start up to the output window, which is
  // the rest of the buffer while the output is gathered, and empty while it is the console.
  std::unique_ptr<std::uint8_t[]> output_{new std::uint8_t[output_buffer_size]};
  bool output_failed_ = false;  // standard output failed: the bytes go to standard error

  // Reads the next block into the empty buffer and hands out its first byte (see read_byte).
  int read_block();
  // Writes the gathered output out and blocks until standard input is readable.
  void wait_for_input();
  // How many bytes are gathered, and setting that number (the window follows).
  std::size_t output_size() const {
    return static_cast<std::size_t>(output_window_next() - output_.get());
  }
  void set_output_size(std::size_t size);
  // Writes the gathered bytes out (as glyphs on a terminal written as lines) and empties the
  // buffer; the error number of a failure, 0 when everything was written.
  int write_out();
  // A write's error number: 0, or the failure (see flush), thrown as OutputError.
  void check_written(int error);
  // Writes count bytes to standard output; the error number of a failure, else 0.
  int write_bytes(const void* bytes, std::size_t count);
  // Turns the gathered bytes from the index next on into glyphs in out (room for
  // line_chunk of them); moves next past them and gives the number of bytes made.
  std::size_t make_glyphs(std::size_t& next, std::size_t size, char* out);
  static constexpr std::size_t line_chunk = 1024;
};

}  // namespace host
