/*
 * Finds the locale's character set and, unless its keys are to be read as UTF-8, builds a table of
 * code points for bytes 80h to FFh. The name comes from the environment first and from the C
 * library's locale data second. The result is worked out once and kept for the life of the
 * process.
 */
#include "host/posix/input_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace host {

namespace {

// The locale's character set: as its name says it (the part after the dot), else as the
// C library's data for that locale has it.
std::string locale_codeset() {
  // The first variable that is set decides, even without a dot in its value: the break then leaves
  // the answer to the locale data.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view locale(value);
    const std::size_t dot = locale.find('.');
    // "de_DE.ISO-8859-15@euro" gives "ISO-8859-15"; without an @ the length runs past the end and
    // substr cuts it there.
    if (dot != std::string_view::npos)
      return std::string(locale.substr(dot + 1, locale.find('@', dot) - dot - 1));
    break;
  }
  if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset;
  }
  return {};
}

// Case, - and _ are dropped before comparing, so "utf-8" and "UTF8" are the same; an empty name
// also counts as UTF-8.
bool read_as_utf8(const std::string& codeset) {
  std::string folded;
  for (char c : codeset)
    if (c != '-' && c != '_') folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return folded.empty() || folded == "UTF8" || folded == "ANSIX3.41968" || folded == "ASCII" ||
         folded == "USASCII";
}

}  // namespace

const ByteCharset* byte_charset(const std::string& codeset, ByteCharset& table) {
  const iconv_t cd = iconv_open("UTF-32LE", codeset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[8] = {};
    char* in_at = in;
    char* out_at = reinterpret_cast<char*>(out);
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
    // Four bytes out mean exactly one code point; any other result leaves the byte's entry as it
    // was. In ISO-8859-15, A4h gives AC 20 00 00, stored as 20ACh at index 24h.
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1) &&
        sizeof out - out_left == 4) {
      table.code_points[byte - 0x80] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                                             static_cast<unsigned>(out[3]) << 24);
    }
  }
  iconv_close(cd);
  return &table;
}

const ByteCharset* input_charset_from_environment() {
  static ByteCharset table;
  static const ByteCharset* const charset = [] {
    const std::string codeset = locale_codeset();
    return read_as_utf8(codeset) ? nullptr : byte_charset(codeset, table);
  }();
  return charset;
}

}  // namespace host
