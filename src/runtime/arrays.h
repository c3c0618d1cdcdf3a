// The array set-up: dimension_array fills in an array record and allocates the element
// storage from the far heap (the host heap), with the limits that the user meets as the
// limits on N.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace runtime {

inline constexpr std::size_t max_dimensions = 8;
inline constexpr std::uint32_t array_byte_limit = 65536;

struct Bounds {
  std::int16_t lower;
  std::int16_t upper;
};

// The array record. Elements are stored with the first index varying fastest: element
// (i, j) of a two-dimensional array lies (j - lower2) x count1 + (i - lower1) elements from
// the start of the storage.
struct ArrayRecord {
  struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
  };
  struct Dimension {
    std::uint16_t count = 0;  // upper - lower + 1 (up to 32768)
    std::int16_t lower = 0;
  };

  std::unique_ptr<void, FreeBlock> storage;  // zeroed when allocated; lives with the record
  std::uint8_t dimension_count = 0;
  bool far = false;
  std::uint16_t element_size = 0;
  std::int32_t origin_offset = 0;  // byte offset of element (0, ..., 0) from the storage
  std::uint32_t size = 0;          // bytes
  std::array<Dimension, max_dimensions> dimensions{};
};

// Sets up the array, in this order:
//   - storage already there: "Duplicate definition";
//   - the number of dimensions, the far flag and the element size stored;
//   - the dimensions from the last to the first: upper - lower as a signed 16-bit value,
//     negative gives "Subscript out of range"; count and lower bound stored;
//   - size = element size x product of the counts in 32 bits; a product beyond 32 bits or a
//     size above 65,536 bytes gives "Subscript out of range";
//   - the size, rounded up to 16-byte paragraphs, allocated and zeroed; no block large
//     enough gives "Out of memory".
// Failures raise (raise_error) and leave the record without storage.
// For bounds 0..N and 0..N+1 with 8-byte elements: N from 0 to 89 is accepted (N = 89 needs
// 65,520 bytes); N < 0 and N >= 90 give "Subscript out of range".
// Preconditions: 1 <= bounds.size() <= max_dimensions, element_size >= 1.
void dimension_array(ArrayRecord& array, bool far, std::uint16_t element_size,
                     std::initializer_list<Bounds> bounds);

}  // namespace runtime
