// Waiting for input on a descriptor: a look that never blocks, and a block in poll() that
// gives the terminal its chance first, so everything written so far shows while the
// program waits, and nothing is drawn while input is already there.
#pragma once

#include "host/terminal_events.h"

namespace host {

// Whether fd has something for read() now: bytes, end of file or an error. Never blocks.
bool readable_now(int fd);

// Calls events->before_block() (when events is not null), then blocks in poll() until fd
// is readable, the events' wake descriptor is, a signal arrives or timeout_ms has passed
// (-1: no limit). Says nothing about which: the caller looks again.
void block_for_input(int fd, TerminalEvents* events, int timeout_ms);

}  // namespace host
