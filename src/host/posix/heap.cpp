#include "host/posix/heap.h"

#include <cstdlib>  // the C library's own macros, __GLIBC__ among them

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace host {

#if defined(__GLIBC__)
namespace {
// Half of it is the heap's first growth, more than the blocks of a redirected run: the C++
// run-time's reserve for exceptions (72,704 bytes), the two buffers of the standard handles
// (96 and 144 KB) and the largest augmented matrix (65,520 bytes). A run on a terminal takes
// more (the video memory's pages, the renderer's frame, the locale's tables) and grows the
// heap once more. Pages that no block fills are never taken up.
constexpr int heap_growth = 1 << 20;
}  // namespace

void reserve_heap() {
  mallopt(M_MMAP_THRESHOLD, heap_growth);
  mallopt(M_TOP_PAD, heap_growth / 2);
  mallopt(M_TRIM_THRESHOLD, heap_growth * 64);
}
#else
void reserve_heap() {}
#endif

}  // namespace host
