#include "host/posix/locale_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/cp437.h"

namespace host {

namespace {

iconv_t no_descriptor() { return reinterpret_cast<iconv_t>(-1); }

std::string folded_name(std::string_view codeset) {
  std::string folded;
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    folded += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return folded;
}

bool names_ascii(const std::string& folded) {
  return folded.empty() || folded == "ANSIX3.41968" || folded == "ASCII" || folded == "USASCII";
}

char32_t from_utf32le(const unsigned char* b) {
  return static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned>(b[3]) << 24);
}

// Converts count bytes (at most eight) in whole from the descriptor's initial state. True when
// all of them were taken; out_size is then the number of bytes given. error: errno of a
// failure (EINVAL: the input ends inside a character), else 0.
bool convert(iconv_t cd, const void* bytes, std::size_t count, char* out, std::size_t& out_size,
             int& error) {
  char in[8];
  std::memcpy(in, bytes, count);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in_at = in;
  std::size_t in_left = count;
  char* out_at = out;
  std::size_t out_left = out_size;
  const std::size_t result = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  error = result == static_cast<std::size_t>(-1) ? errno : 0;
  out_size -= out_left;
  return error == 0 && in_left == 0;
}

// The set the environment's locale uses: as its data says, else as its name says.
std::string environment_codeset() {
  if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset;
  }
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view locale(value);
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) break;
    return std::string(locale.substr(dot + 1, locale.find('@', dot) - dot - 1));
  }
  return {};
}

}  // namespace

LocaleCharset::LocaleCharset(std::string_view codeset, const char* width_locale)
    : Charset(folded_name(codeset) == "UTF8" ? CharsetKind::utf8 : CharsetKind::ascii),
      from_set_(no_descriptor()) {
  if (kind() == CharsetKind::utf8 || names_ascii(folded_name(codeset))) return;
  const std::string name(codeset);
  const iconv_t from = iconv_open("UTF-32LE", name.c_str());
  if (from == no_descriptor()) return;  // a set not known: the stand-ins
  from_set_ = from;
  read_bytes_alone();
  make_glyphs(name.c_str(), width_locale);
  if (kind() == CharsetKind::single_byte) {  // the table of bytes is all it takes to read keys
    iconv_close(from);
    from_set_ = no_descriptor();
  }
}

LocaleCharset::~LocaleCharset() {
  if (from_set_ != no_descriptor()) iconv_close(static_cast<iconv_t>(from_set_));
}

const LocaleCharset& LocaleCharset::from_environment() {
  static const LocaleCharset charset(environment_codeset(), "");
  return charset;
}

void LocaleCharset::read_bytes_alone() {
  // A byte that begins a character without ending it makes the set a multi-byte one.
  bool multi_byte = false;
  char32_t code_points[128] = {};
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    const auto in = static_cast<unsigned char>(byte);
    unsigned char out[8];
    std::size_t size = sizeof out;
    int error = 0;
    if (convert(static_cast<iconv_t>(from_set_), &in, 1, reinterpret_cast<char*>(out), size,
                error) &&
        size == 4) {
      code_points[byte - 0x80] = from_utf32le(out);
    } else if (error == EINVAL) {
      multi_byte = true;
    }
  }
  set_kind(multi_byte ? CharsetKind::multi_byte : CharsetKind::single_byte);
  if (multi_byte) return;  // the table is for single-byte sets only
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
    set_byte_code_point(static_cast<std::uint8_t>(byte), code_points[byte - 0x80]);
}

void LocaleCharset::make_glyphs(const char* codeset, const char* width_locale) {
  const iconv_t to = iconv_open(codeset, "UTF-32LE");
  if (to == no_descriptor()) return;
  const bool multi_byte = kind() == CharsetKind::multi_byte;
  // How wide the terminal shows a character is the locale's to say: in East Asian sets most
  // of the PC's glyphs (box lines, Greek, accented letters) take two columns.
  locale_t widths = static_cast<locale_t>(nullptr);
  if (multi_byte && width_locale != nullptr)
    widths = newlocale(LC_CTYPE_MASK, width_locale, static_cast<locale_t>(nullptr));
  if (multi_byte && widths == static_cast<locale_t>(nullptr)) {
    iconv_close(to);
    return;
  }
  const locale_t previous = multi_byte ? uselocale(widths) : static_cast<locale_t>(nullptr);
  for (int code = 0; code < 256; ++code) {
    if (code == 0 || (code >= 0x20 && code < 0x7F)) continue;  // blank and ASCII as they are
    const char32_t code_point = cp437_code_point(static_cast<std::uint8_t>(code));
    const unsigned char in[4] = {
        static_cast<unsigned char>(code_point), static_cast<unsigned char>(code_point >> 8),
        static_cast<unsigned char>(code_point >> 16), static_cast<unsigned char>(code_point >> 24)};
    char out[8];
    std::size_t size = sizeof out;
    int error = 0;
    if (!convert(to, in, sizeof in, out, size, error) || size == 0 || size > max_character_bytes)
      continue;
    bool safe = true;
    for (std::size_t i = 0; i < size; ++i) {
      const auto byte = static_cast<unsigned char>(out[i]);
      if (byte < 0x20 || byte == 0x7F) safe = false;
    }
    if (!multi_byte) safe = safe && size == 1 && static_cast<unsigned char>(out[0]) >= 0xA0;
    if (multi_byte) safe = safe && wcwidth(static_cast<wchar_t>(code_point)) == 1;
    if (!safe) continue;
    set_glyph(static_cast<std::uint8_t>(code), out, size);
  }
  if (multi_byte) {
    uselocale(previous);
    freelocale(widths);
  }
  iconv_close(to);
}

LocaleCharset::Decoded LocaleCharset::decode(const std::uint8_t* bytes, std::size_t count,
                                             char32_t& code_point) const {
  if (from_set_ == no_descriptor() || count == 0 || count > max_character_bytes)
    return Decoded::invalid;
  unsigned char out[8];
  std::size_t size = sizeof out;
  int error = 0;
  if (convert(static_cast<iconv_t>(from_set_), bytes, count, reinterpret_cast<char*>(out), size,
              error)) {
    if (size != 4) return Decoded::invalid;
    code_point = from_utf32le(out);
    return Decoded::complete;
  }
  return error == EINVAL && size == 0 ? Decoded::incomplete : Decoded::invalid;
}

}  // namespace host
