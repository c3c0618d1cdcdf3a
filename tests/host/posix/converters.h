// Whether the C library can convert a character set here. A static program (the cross
// builds under qemu-user) has only the converters built into the library, none for Latin-1,
// KOI8-R or the East Asian sets; the program then shows those locales the ASCII stand-ins,
// and the tests of those sets have nothing to test.
#pragma once

#include <iconv.h>

namespace test {

inline bool converts(const char* codeset) {
  const iconv_t cd = iconv_open("UTF-32LE", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

}  // namespace test
