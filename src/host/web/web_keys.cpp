/*
 * Answers key checks, reads and waits from the script's queue of keystrokes, presenting the screen
 * before a suspension and checking the queue again afterwards.
 */
#include "host/web/web_keys.h"

#include "host/web/page_calls.h"

namespace host {

bool WebKeys::check() { return mtx_page_key_count() > 0; }

std::uint16_t WebKeys::read() {
  while (!check()) wait(-1);
  return static_cast<std::uint16_t>(mtx_page_key_take());
}

bool WebKeys::wait(int timeout_ms) {
  if (check()) return true;
  video_.present();
  mtx_page_key_wait(timeout_ms);
  return check();
}

void WebKeys::discard() { mtx_page_key_discard(); }

}  // namespace host
