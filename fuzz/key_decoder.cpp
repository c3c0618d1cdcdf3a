// Random terminal bytes, with the Esc timeout striking at random points, through the key
// decoder reading them in UTF-8 or in one of the locales' other character sets (single-byte
// and multi-byte). Every keystroke word it gives must be one its tables can give, the
// timeout must leave nothing held, and after it the decoder must read a plain key correctly.
#include "host/key_decoder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <bitset>
#include <cstdint>
#include <cstdlib>

#include "host/cp437.h"
#include "host/posix/locale_charset.h"

namespace {

std::bitset<65536> producible_words() {
  std::bitset<65536> words;
  for (const std::uint16_t w : host::ascii_keys) {
    words.set(w);
    words.set(host::alt_keystroke(host::scan_code(w)));  // the key with an Esc prefix
  }
  for (const host::SequenceRow& sequence : host::key_sequences) {
    const host::NamedKeyRow& row = host::named_key(sequence.key);
    words.set(row.plain).set(row.shift).set(row.ctrl).set(row.alt);
  }
  for (const host::KeypadRow& row : host::keypad_keys) words.set(row.word);
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    std::uint8_t code = 0;
    if (host::cp437_from_unicode(cp, code)) words.set(code);
  }
  return words;
}

const std::bitset<65536>& allowed = *new std::bitset<65536>(producible_words());

void check(const host::KeyWords& out) {
  if (out.count < 0 || out.count > host::KeyWords::capacity) std::abort();
  for (int i = 0; i < out.count; ++i) {
    if (!allowed.test(out.word[static_cast<std::size_t>(i)])) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const host::LocaleCharset charsets[] = {
      host::LocaleCharset("UTF-8"),   host::LocaleCharset("ISO-8859-1"),
      host::LocaleCharset("GB18030"), host::LocaleCharset("SHIFT_JIS"),
      host::LocaleCharset("EUC-JP"),  host::LocaleCharset("BIG5"),
  };
  FuzzedDataProvider input(data, size);
  host::KeyDecoder decoder(&charsets[input.ConsumeIntegralInRange<std::size_t>(0, 5)]);
  while (input.remaining_bytes() > 0) {
    const auto run = input.ConsumeIntegralInRange<std::size_t>(0, 24);
    for (std::size_t i = 0; i < run && input.remaining_bytes() > 0; ++i) {
      check(decoder.feed(input.ConsumeIntegral<std::uint8_t>()));
    }
    if (decoder.pending()) {
      check(decoder.timeout());
      if (decoder.pending()) std::abort();
    }
  }
  const host::KeyWords a = decoder.feed('a');
  if (a.count != 1 || a.word[0] != 0x1E61) std::abort();
  return 0;
}
