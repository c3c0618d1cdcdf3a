// The software engine's table of operations.
#include "fp/operations.h"
#include "fp/soft_float.h"

namespace fp::detail {

const Operations software_operations = {
#define MTXSOLVE_FP_SOFT_ENTRY(name, result, parameters, arguments) soft::name,
    MTXSOLVE_FP_SCALAR_OPERATIONS(MTXSOLVE_FP_SOFT_ENTRY)
#undef MTXSOLVE_FP_SOFT_ENTRY
        soft::divide_row,
    soft::reduce_row,
    soft::reduce_rows,
};

}  // namespace fp::detail
