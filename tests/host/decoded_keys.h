// The keystroke words that a key decoder makes of typed bytes, for the decoder's tests and the
// character sets' tests, with a table row of bytes and the words they must give.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/key_decoder.h"

namespace test {

using Words = std::vector<std::uint16_t>;

// Feeds every byte to a decoder of the character set (null: the decoder's default), then lets
// the Esc timeout pass if something is still held; nothing may be held after it.
inline Words decoded_keys(const std::string& bytes, const host::Charset* charset = nullptr) {
  host::KeyDecoder d(charset);
  Words out;
  auto add = [&](const host::KeyWords& w) {
    out.insert(out.end(), w.word.begin(), w.word.begin() + w.count);
  };
  for (const char c : bytes) add(d.feed(static_cast<std::uint8_t>(c)));
  if (d.pending()) add(d.timeout());
  EXPECT_FALSE(d.pending());
  return out;
}

struct KeyCase {
  const char* what;
  std::string bytes;
  Words words;
};

}  // namespace test
