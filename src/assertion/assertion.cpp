/*
 * Reports a failed invariant on standard error, then ends the process with abort.
 */
#include "assertion/assertion.h"

#include <cstdio>
#include <cstdlib>

namespace assertion {

void failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace assertion
