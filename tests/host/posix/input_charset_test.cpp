#include "host/posix/input_charset.h"

#include <gtest/gtest.h>

namespace {

// The character set's table through iconv: each byte's code point, in the host's byte order
// whatever it is. ISO 8859-1 is every byte's own code point; ISO 8859-15 moves the euro to
// A4h. (A static program's iconv may know no character set at all: then there is nothing to
// read.)
TEST(InputCharsetTest, ByteCharsetHoldsEachBytesCodePoint) {
  host::ByteCharset latin1;
  if (host::byte_charset("ISO-8859-1", latin1) == nullptr) {
    GTEST_SKIP() << "this C library's iconv knows no ISO-8859-1";
  }
  for (unsigned b = 0x80; b <= 0xFF; ++b) EXPECT_EQ(latin1.code_points[b - 0x80], b) << b;
  host::ByteCharset latin9;
  if (host::byte_charset("ISO-8859-15", latin9) != nullptr) {
    EXPECT_EQ(latin9.code_points[0xA4 - 0x80], 0x20ACu);
    EXPECT_EQ(latin9.code_points[0xE9 - 0x80], 0xE9u);
  }
  host::ByteCharset none;
  EXPECT_EQ(host::byte_charset("NO-SUCH-CHARACTER-SET", none), nullptr);
}

}  // namespace
