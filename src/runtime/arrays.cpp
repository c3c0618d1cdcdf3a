/*
 * Checks an array's bounds, works out its size and origin offset, and allocates zeroed storage for
 * it. The storage pointer is set last and doubles as the mark of a dimensioned array, so a record
 * whose set-up failed can be dimensioned again, although its other fields may already have
 * changed.
 */
#include "runtime/arrays.h"

#include <cstring>

#include "assertion/assertion.h"
#include "errors/run_error.h"

namespace runtime {

namespace {
namespace code = errors::code;
using errors::raise_error;
constexpr std::uint32_t paragraph = 16;
}  // namespace

void dimension_array(ArrayRecord& array, bool far, std::uint16_t element_size,
                     std::initializer_list<Bounds> bounds) {
  MTX_ASSERT(bounds.size() >= 1 && bounds.size() <= max_dimensions && element_size >= 1);
  if (array.storage) raise_error(code::duplicate_definition);

  array.dimension_count = static_cast<std::uint8_t>(bounds.size());
  array.far = far;
  array.element_size = element_size;

  // From the last dimension to the first.
  std::size_t k = bounds.size();
  for (const Bounds* b = bounds.end(); b != bounds.begin();) {
    --b;
    --k;
    // Narrowing to 16 bits makes too wide a range negative: -1 to 32767 gives 32768, which becomes
    // -32768 and is refused.
    const auto extent = static_cast<std::int16_t>(b->upper - b->lower);
    if (extent < 0) raise_error(code::subscript_out_of_range);
    array.dimensions[k].count = static_cast<std::uint16_t>(extent + 1);
    array.dimensions[k].lower = b->lower;
  }

  // The size in 32 bits: element size x every count.
  std::uint64_t size = element_size;
  for (std::size_t d = 0; d < bounds.size(); ++d) {
    size *= array.dimensions[d].count;
    // Checking after every factor keeps the 64-bit product itself from overflowing.
    if (size > UINT32_MAX) raise_error(code::subscript_out_of_range);
  }
  if (size > array_byte_limit) raise_error(code::subscript_out_of_range);
  array.size = static_cast<std::uint32_t>(size);

  // The offset of the origin element, the first dimension's stride being one element.
  std::int64_t origin = 0;
  std::int64_t stride = 1;
  for (std::size_t d = 0; d < bounds.size(); ++d) {
    // Bounds 1 to 3 and 1 to 4 give -1 - 3 = -4 elements, or -32 bytes at 8 bytes each.
    origin -= array.dimensions[d].lower * stride;
    stride *= array.dimensions[d].count;
  }
  array.origin_offset = static_cast<std::int32_t>(origin * element_size);

  // Rounds up to whole paragraphs: 100 bytes take 112.
  const std::size_t block = (array.size + paragraph - 1) / paragraph * paragraph;
  void* storage = std::malloc(block == 0 ? paragraph : block);
  if (storage == nullptr) raise_error(code::out_of_memory);
  std::memset(storage, 0, block);
  array.storage.reset(storage);
}

}  // namespace runtime
