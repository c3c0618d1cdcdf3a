// The sticky exception flags: one value for the whole process, shared by both engines.
#include "fp/extended.h"
#include "fp/operations.h"
#include "fp/platform.h"

namespace fp {

namespace {
Flags sticky = 0;
}

Flags flags() { return sticky; }

void clear_flags() {
  sticky = 0;
  platform::clear_x87_flags();  // the coprocessor engine adds the unit's flags after each operation
}

void raise_flags(Flags raised) { sticky |= raised; }

Flags detail::take_flags() {
  const Flags taken = sticky;
  sticky = 0;
  return taken;
}

}  // namespace fp
