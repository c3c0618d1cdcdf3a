// The character set of the environment's locale, made through the C library's iconv and
// its locale data: every kind of set that Charset describes, multi-byte characters decoded
// through iconv.
#pragma once

#include <string_view>

#include "host/charset.h"

namespace host {

class LocaleCharset final : public Charset {
 public:
  // The set iconv knows by this name ("ISO-8859-1", "GB18030", "UTF-8", ...; case, - and _
  // do not matter for UTF-8 and ASCII; a name iconv does not know gives the ASCII stand-ins).
  // width_locale names the locale whose display widths count for a multi-byte set (null:
  // none known, and the multi-byte set shows only the stand-ins); "" is the environment's.
  explicit LocaleCharset(std::string_view codeset, const char* width_locale = nullptr);
  ~LocaleCharset() override;

  // The set of the environment's locale (the first of LC_ALL, LC_CTYPE, LANG that is set and
  // not empty): the one the locale's data gives, or, where the locale is not installed, the
  // one its name gives after the dot ("fr_FR.ISO-8859-1"); made once.
  static const LocaleCharset& from_environment();

  Decoded decode(const std::uint8_t* bytes, std::size_t count, char32_t& code_point) const override;

 private:
  void read_bytes_alone();
  void make_glyphs(const char* codeset, const char* width_locale);

  void* from_set_;  // the iconv descriptor from the set to UTF-32; (void*)-1 when none
};

}  // namespace host
