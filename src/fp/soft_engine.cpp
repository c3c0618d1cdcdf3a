// Interim: the software engine's table runs the coprocessor until the integer code is in.
#include "fp/operations.h"

namespace fp::detail {
const Operations software_operations = coprocessor_operations;
}
