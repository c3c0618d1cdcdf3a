/*
 * Checks how an array record is set up from its bounds: which bounds are accepted, and what size,
 * counts, origin offset and storage result. Refusals are observed by running the set-up inside
 * raised_by and comparing the error code. One helper builds the two-dimensional array most tests
 * use, while the last test passes bounds of its own.
 */
#include "runtime/arrays.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/reports.h"
#include "runtime/runtime_host.h"

namespace {

using runtime::ArrayRecord;
using runtime::dimension_array;
using runtime_test::raised_by;

// The coefficient array for N unknowns: bounds 0..N and 0..N+1 (16-bit), 8-byte elements.
void dimension_coefficients(ArrayRecord& array, int n) {
  const auto rows = static_cast<std::int16_t>(n);
  // For n = 32767 the sum 32768 becomes -32768 in 16 bits, so the upper bound falls below the
  // lower one and the set-up is refused.
  const auto columns = static_cast<std::int16_t>(n + 1);
  dimension_array(array, true, 8, {{0, rows}, {0, columns}});
}

TEST(DimensionArrayTest, LimitsOnTheNumberOfUnknowns) {
  // The size is (n + 1) x (n + 2) x 8: n = 89 gives 90 x 91 x 8 = 65520, while n = 90 would need
  // 66976. n = 181 would need 266448 bytes, whose low 16 bits are only 4304, so a size cut to 16
  // bits would look acceptable.
  struct Case {
    int n;
    std::uint16_t error;  // 0: accepted
    std::uint32_t size;
  } cases[] = {
      {-1, 0x1009, 0},    {0, 0, 16},         {1, 0, 48},
      {89, 0, 65520},     {90, 0x1009, 0},    {181, 0x1009, 0},
      {32766, 0x1009, 0}, {32767, 0x1009, 0}, {-32768, 0x1009, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    ArrayRecord array;
    if (c.error != 0) {
      EXPECT_EQ(raised_by([&] { dimension_coefficients(array, c.n); }).code, c.error);
      EXPECT_FALSE(array.storage);
      continue;
    }
    dimension_coefficients(array, c.n);
    ASSERT_TRUE(array.storage);
    EXPECT_EQ(array.size, c.size);
    EXPECT_EQ(array.dimension_count, 2);
    EXPECT_EQ(array.element_size, 8);
    EXPECT_TRUE(array.far);
    EXPECT_EQ(array.dimensions[0].count, c.n + 1);
    EXPECT_EQ(array.dimensions[1].count, c.n + 2);
    EXPECT_EQ(array.origin_offset, 0);
  }
}

// The storage starts all zero, also where the heap hands back a block that held data.
TEST(DimensionArrayTest, StorageStartsAsPlusZeroEverywhere) {
  for (int round = 0; round < 3; ++round) {
    {
      // The filled vector is freed at the end of this inner block, before the array allocates, so
      // the heap has a chance to hand the same memory back.
      std::vector<unsigned char> dirty(65536, 0xA5);
      ASSERT_EQ(dirty[65535], 0xA5);
    }
    ArrayRecord array;
    dimension_coefficients(array, 89);
    const auto* bytes = static_cast<const unsigned char*>(array.storage.get());
    std::size_t nonzero = 0;
    // 65520 is the full size for n = 89, so the last element is checked too.
    for (std::size_t i = 0; i < 65520; ++i) nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 0u);
  }
}

TEST(DimensionArrayTest, SecondSetUpIsADuplicateDefinitionAndKeepsTheStorage) {
  ArrayRecord array;
  dimension_coefficients(array, 2);
  void* storage = array.storage.get();
  EXPECT_EQ(raised_by([&] { dimension_coefficients(array, 3); }).code, 0x100A);
  EXPECT_EQ(array.storage.get(), storage);
  // 3 is the count from the first call with n = 2; the refused call with n = 3 would have made it
  // 4.
  EXPECT_EQ(array.dimensions[0].count, 3);
}

// Other bounds: counts, the offset of element (0, 0) and the size limits.
TEST(DimensionArrayTest, CountsOriginAndSizeOfOtherBounds) {
  // In the first case the counts are 3 and 5, so the size is 3 x 5 x 8 = 120 and the origin -(-2 x
  // 3 + 1) x 8 = 40. The case with three dimensions multiplies out to 2^48, which is zero in its
  // low 32 bits, so the limit has to be checked before the product is cut. Bounds 5 to 4 give a
  // count of 0, which is refused.
  struct Case {
    std::uint16_t element_size;
    std::vector<runtime::Bounds> bounds;
    std::uint16_t error;
    std::uint32_t size;
    std::int32_t origin;
  } cases[] = {
      // (j - lower2) x count1 + (i - lower1): origin -(lower2 x count1 + lower1) x size.
      {8, {{1, 3}, {-2, 2}}, 0, 120, 40},
      {4, {{-5, 5}}, 0, 44, 20},
      {2, {{-16384, 16383}}, 0, 65536, 32768},
      {4, {{-16384, 16383}}, 0x1009, 0, 0},
      // upper - lower is taken in 16 bits: 32767 - (-32768) is -1.
      {1, {{-32768, 32767}}, 0x1009, 0, 0},
      {1, {{0, 0}, {0, 0}}, 0, 1, 0},
      {8, {{0, 8191}}, 0, 65536, 0},
      {8, {{0, 8192}}, 0x1009, 0, 0},
      // A product beyond 32 bits.
      {8, {{-16384, 16383}, {-16384, 16383}, {-16384, 16383}}, 0x1009, 0, 0},
      {1, {{5, 4}}, 0x1009, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    ArrayRecord array;
    const auto set_up = [&] {
      // The bounds are passed as a braced list, whose length is fixed where it is written, so each
      // number of dimensions needs its own call. The default branch reads three bounds, so a new
      // case may have one to three.
      switch (c.bounds.size()) {
        case 1: return dimension_array(array, true, c.element_size, {c.bounds[0]});
        case 2: return dimension_array(array, true, c.element_size, {c.bounds[0], c.bounds[1]});
        default:
          return dimension_array(array, true, c.element_size,
                                 {c.bounds[0], c.bounds[1], c.bounds[2]});
      }
    };
    if (c.error != 0) {
      // A refused case ends here, so the size and origin in its row are placeholders that are not
      // compared.
      EXPECT_EQ(raised_by(set_up).code, c.error);
      continue;
    }
    set_up();
    EXPECT_EQ(array.size, c.size);
    EXPECT_EQ(array.origin_offset, c.origin);
  }
}

}  // namespace
