// The sticky exception flags: one value for the whole process, shared by both engines.
#include "fp/extended.h"
#include "fp/operations.h"

namespace fp {

namespace {
Flags sticky = 0;
}

Flags flags() { return sticky; }

void clear_flags() { sticky = 0; }

void detail::raise_flags(Flags raised) { sticky |= raised; }

}  // namespace fp
