// Sleeping on the web host: the program is suspended and the page (or Node's event loop)
// runs meanwhile, instead of the C library's busy wait, which would hold the page for the
// whole pause (the pause before "Hit any key to return to system"). Every sleep of the
// C++ library ends here.
#include <emscripten.h>

#include <ctime>

extern "C" int nanosleep(const timespec* request, timespec* remaining) {
  if (remaining != nullptr) *remaining = {};
  emscripten_sleep(static_cast<unsigned>(request->tv_sec * 1000 + request->tv_nsec / 1000000));
  return 0;
}
