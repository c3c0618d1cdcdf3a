/*
 * Catches what raise_error throws to check the code it carries, and compares message_text against
 * the full text for known and unknown codes.
 */
#include "errors/run_error.h"

#include <gtest/gtest.h>

namespace {

std::uint16_t code_raised_by(std::uint16_t code) {
  try {
    errors::raise_error(code);
  } catch (const errors::RunError& error) {
    return error.code;
  }
  // No expected code is 0, so a raise_error that returned normally fails the comparison.
  return 0;
}

TEST(RaiseErrorTest, ErrorNumberAloneIsTakenAsClass10h) {
  // 11 is 0Bh; with class 10h in the high byte it becomes 100Bh.
  EXPECT_EQ(code_raised_by(11), 0x100B);
  EXPECT_EQ(code_raised_by(0x9803), 0x9803);
}

TEST(MessageTextTest, FindsByExactCodeAndFallsBackToUnprintableError) {
  EXPECT_EQ(errors::message_text(0x1039), "Device I/O error");
  EXPECT_EQ(errors::message_text(0x8001), "Bytes free\r");
  EXPECT_EQ(errors::message_text(0x9802), "Out of memory");
  EXPECT_EQ(errors::message_text(0x1007), "Out of memory");
  EXPECT_EQ(errors::message_text(0x1001), "Unprintable error");
  EXPECT_EQ(errors::message_text(0x9A01), "Unprintable error");
  EXPECT_EQ(errors::message_text(0xFFFF), "Unprintable error");
}

}  // namespace
