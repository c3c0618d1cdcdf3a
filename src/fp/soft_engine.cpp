// The software engine's table of operations.
#include "fp/operations.h"
#include "fp/soft_float.h"

namespace fp::detail {

const Operations software_operations = {
    soft::add,         soft::subtract,   soft::multiply,   soft::divide,
    soft::compare,     soft::from_double, soft::from_single, soft::from_int16,
    soft::from_int64,  soft::to_double,  soft::to_single,  soft::to_int16,
    soft::divide_row,  soft::reduce_row,
};

}  // namespace fp::detail
