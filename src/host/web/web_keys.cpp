#include "host/web/web_keys.h"

#include <array>

#include "host/web/page_calls.h"

namespace host {

namespace {

struct PageKeyName {
  std::string_view name;
  NamedKey key;
};

// clang-format off
constexpr std::array<PageKeyName, 27> page_key_names{{
    {"ArrowUp", NamedKey::up}, {"ArrowDown", NamedKey::down}, {"ArrowRight", NamedKey::right},
    {"ArrowLeft", NamedKey::left}, {"Home", NamedKey::home}, {"End", NamedKey::end},
    {"Insert", NamedKey::ins}, {"Delete", NamedKey::del}, {"PageUp", NamedKey::page_up},
    {"PageDown", NamedKey::page_down}, {"F1", NamedKey::f1}, {"F2", NamedKey::f2},
    {"F3", NamedKey::f3}, {"F4", NamedKey::f4}, {"F5", NamedKey::f5}, {"F6", NamedKey::f6},
    {"F7", NamedKey::f7}, {"F8", NamedKey::f8}, {"F9", NamedKey::f9}, {"F10", NamedKey::f10},
    {"F11", NamedKey::f11}, {"F12", NamedKey::f12}, {"Tab", NamedKey::tab},
    {"Enter", NamedKey::enter}, {"NumpadEnter", NamedKey::keypad_enter},
    {"Escape", NamedKey::escape}, {"Backspace", NamedKey::backspace},
}};
// clang-format on

}  // namespace

bool page_named_key(std::string_view name, NamedKey& key) {
  for (const PageKeyName& row : page_key_names) {
    if (row.name == name) {
      key = row.key;
      return true;
    }
  }
  return false;
}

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
