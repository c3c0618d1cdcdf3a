// The host heap as a run uses it: a few blocks taken at start (the standard handles' buffers,
// on a terminal the renderer's frame), the augmented matrix and the video memory's pages as
// they are written, and nothing given back before the process ends.
#pragma once

namespace host {

// Has the heap grow once for all of a redirected run's blocks and never shrink: every block
// from one growth of the data segment (none mapped on its own), and the blocks freed at the
// end left in place, since the process ends right after. Call before the first block is
// taken (the program does it in its static initialisation). Without the GNU C library's
// allocator this does nothing.
void reserve_heap();

}  // namespace host
