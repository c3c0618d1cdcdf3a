// std::bit_cast for toolchains whose C++ library lacks it (emscripten 3.1.6 ships a libc++
// without it, while its clang has the builtin the library's own version is made of).
// The web build includes this header ahead of every source, so the shared sources use
// std::bit_cast unchanged.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
