// The guard of the caller's exception flags that the number text and the numeric entry
// convert under.
#pragma once

#include "fp/extended.h"

namespace console {

// Keeps the caller's view of the exception flags across a conversion. The conversions raise
// only inexact and underflow, which are no faults. The conversion's operations with flags kept
// apart (flags_apart.h) put their flags into `raised`, and leave the sticky flags as the caller had
// them; as the guard goes, `raised` is added to them when the caller had flags pending, and dropped
// otherwise. A conversion that also runs operations of the engine, which raise into the sticky
// flags, calls engine_operations() before the first: the flags then pending are taken as the
// caller's, and what the operations raised is cleared again when the caller had none,
// whichever way the conversion ends. A conversion of those operations alone so reads
// the flags once at most and leaves them, and the coprocessor, untouched.
class KeepCallerFlags {
 public:
  KeepCallerFlags() = default;
  ~KeepCallerFlags() {
    if (!engine_) {
      if (raised != 0 && fp::flags() != 0) fp::raise_flags(raised);
    } else if (pending_ != 0) {
      if (raised != 0) fp::raise_flags(raised);
    } else if (fp::flags() != 0) {
      fp::clear_flags();
    }
  }
  KeepCallerFlags(const KeepCallerFlags&) = delete;
  KeepCallerFlags& operator=(const KeepCallerFlags&) = delete;

  void engine_operations() {
    if (engine_) return;
    engine_ = true;
    pending_ = fp::flags();
  }

  fp::Flags raised = 0;

 private:
  bool engine_ = false;
  fp::Flags pending_ = 0;
};

}  // namespace console
