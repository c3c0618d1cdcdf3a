// Fuzz target: the number texts of the input bytes taken as doubles, singles and integers.
// Every text starts with its sign position, keeps within its kind's longest length and is
// followed by a blank in the text area; a single's text, whole numbers' short way included,
// is the conversion of its digits.
#include "console/number_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void check(std::string_view text, std::size_t longest) {
  if (text.empty() || text.size() > longest) std::abort();
  if (text.data()[text.size()] != ' ') std::abort();
  if (text[0] != ' ' && text[0] != '-') std::abort();
  for (char c : text.substr(1)) {
    const bool fits = (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'E' ||
                      c == 'D' || c == '#' || c == 'I' || c == 'N' || c == 'F' || c == 'A';
    if (!fits) std::abort();
  }
}

template <typename T>
T read(const std::uint8_t* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::NumberTextArea area;
  for (std::size_t i = 0; i + 8 <= size; i += 8)
    check(console::double_text(area, read<double>(data + i)), 23);
  for (std::size_t i = 0; i + 4 <= size; i += 4) {
    // The bytes as a single, and as a whole number taken to a single.
    for (const float v :
         {read<float>(data + i), static_cast<float>(read<std::int32_t>(data + i) % 20000000)}) {
      const std::string text(console::single_text(area, v));
      check(console::single_text(area, v), 13);
      if (text != console::detail::single_text_by_digits(area, v)) std::abort();
    }
  }
  for (std::size_t i = 0; i + 2 <= size; i += 2)
    check(console::integer_text(area, read<std::int16_t>(data + i)), 6);
  return 0;
}
