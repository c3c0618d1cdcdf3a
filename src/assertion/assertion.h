// The code's own invariant checks, apart from the system's run-time errors (raise_error):
// a failed check is a fault in this program, never something the user did, and it ends the
// process at once (abort) with the file, the line and the condition on standard error.
//
// MTX_ASSERT(condition) checks where MTXSOLVE_ASSERTIONS is 1 (the builds with tests, the
// sanitizer build among them); elsewhere the condition is not evaluated. MTX_UNREACHABLE()
// marks a point that no input reaches: it always ends the process.
#pragma once

namespace assertion {

[[noreturn]] void failed(const char* condition, const char* file, int line);

}  // namespace assertion

#if MTXSOLVE_ASSERTIONS
#define MTX_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::assertion::failed(#condition, __FILE__, __LINE__))
#else
#define MTX_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#endif

#define MTX_UNREACHABLE() ::assertion::failed("unreachable", __FILE__, __LINE__)
