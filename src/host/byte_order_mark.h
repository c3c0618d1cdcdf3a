// The UTF-8 byte-order mark that Windows editors and spreadsheets put at the start of a text
// file. Redirected standard input skips one at its very start, on every host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

inline constexpr std::array<std::uint8_t, 3> byte_order_mark = {0xEF, 0xBB, 0xBF};

// How many of the first count bytes match the start of the byte-order mark.
inline std::size_t byte_order_mark_part(const std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  while (i < count && i < byte_order_mark.size() && bytes[i] == byte_order_mark[i]) ++i;
  return i;
}

}  // namespace host
