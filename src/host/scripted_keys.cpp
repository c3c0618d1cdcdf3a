/*
 * Queues keystrokes at the back and takes them from the front.
 */
#include "host/scripted_keys.h"

#include "assertion/assertion.h"

namespace host {

void ScriptedKeys::type(const char* text) {
  // Without the cast, a signed char E9h would be queued as FFE9h.
  for (; *text; ++text) queue_.push_back(static_cast<unsigned char>(*text));
}

std::uint16_t ScriptedKeys::read() {
  MTX_ASSERT(!queue_.empty() && "ScriptedKeys: read with no key left in the script");
  const std::uint16_t word = queue_.front();
  queue_.pop_front();
  return word;
}

}  // namespace host
