#include "host/scripted_keys.h"

#include <cstdio>
#include <cstdlib>

namespace host {

void ScriptedKeys::type(const char* text) {
  for (; *text; ++text) queue_.push_back(static_cast<unsigned char>(*text));
}

std::uint16_t ScriptedKeys::read() {
  if (queue_.empty()) {
    std::fputs("ScriptedKeys: read with no key left in the script\n", stderr);
    std::abort();
  }
  const std::uint16_t word = queue_.front();
  queue_.pop_front();
  return word;
}

}  // namespace host
