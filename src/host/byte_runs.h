// The short runs of bytes that typed lines, prompt items and number texts are made of: their
// copies, and their bytes taken eight at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host {

// Copies count bytes from `from` to `to` (which do not overlap). Up to 32 bytes go as two
// fixed-size copies of k bytes, the first k and the last k, which together cover the count
// bytes exactly (they overlap where count < 2k) and compile to a few moves instead of a call
// of the library's copy, or of the string instruction that the compiler makes of a copy whose
// length it knows to be small but not exactly; a run of long numbers takes a little less
// time than with the library's copy (bench/NOTES.md).
inline void copy_short(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  if (count >= 16) {
    if (count > 32) {
      std::memcpy(to, from, count);
      return;
    }
    std::memcpy(to, from, 16);
    std::memcpy(to + count - 16, from + count - 16, 16);
  } else if (count >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
  } else if (count >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + count - 2, from + count - 2, 2);
  } else if (count == 1) {
    *to = *from;
  }
}

// The eight bytes at `bytes` as one word, the first as the lowest byte whatever the host's
// byte order: one load (and a byte swap on a big-endian host).
inline std::uint64_t eight_bytes(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

}  // namespace host
