// The character set of the keys a terminal sends, as the process's locale names it.
#pragma once

#include <string>

#include "host/key_decoder.h"

namespace host {

// The character set the terminal sends, from the locale (the first of LC_ALL, LC_CTYPE, LANG
// that is set and not empty): the one its name gives after the dot ("fr_FR.ISO-8859-1"),
// else the one of the C library's data for it (nl_langinfo). Null for UTF-8, and also for
// plain ASCII or a locale not known (bytes above 7Fh are then best read as UTF-8); otherwise
// the table of that character set, built once through iconv. A multi-byte character set
// other than UTF-8 gives a table without characters.
const ByteCharset* input_charset_from_environment();

// The table of the character set codeset (as iconv names it, "ISO-8859-15"), built into table
// through iconv; null when iconv does not know it. Example: for "ISO-8859-15" the byte A4h
// is U+20AC (the euro sign).
const ByteCharset* byte_charset(const std::string& codeset, ByteCharset& table);

}  // namespace host
