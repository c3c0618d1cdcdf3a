#include "host/windows/console_screen.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace host::windows {

namespace {

// What the control handler's thread works on: the one taken-over console of the process.
struct ConsoleState {
  SRWLOCK lock = SRWLOCK_INIT;  // a frame, the restore and the state's changes one at a time
  HANDLE screen = nullptr;      // the buffer drawn on, while taken over
  HANDLE input = nullptr;       // the console input whose mode is changed; null: none
  bool taken = false;           // taken over, not yet given back
  DWORD found_output_mode = 0;
  DWORD found_input_mode = 0;
  CONSOLE_CURSOR_INFO found_cursor{};
  WORD found_attributes = 0;
  int end_row = -1;  // where the cursor goes at the end (0-based row of the window); -1: stays
  bool end_line_feed = false;  // and a line feed there
  HANDLE key_event = nullptr;  // signalled when the control handler has queued a key
  SRWLOCK keys_lock = SRWLOCK_INIT;
  std::array<std::uint16_t, 16> control_keys{};  // the control handler's keys, in order
  std::size_t control_key_count = 0;
  bool hooks = false;  // the fault and exit hooks are installed
};

ConsoleState state;

class Locked {
 public:
  Locked() { AcquireSRWLockExclusive(&state.lock); }
  ~Locked() { ReleaseSRWLockExclusive(&state.lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

void write_console(HANDLE output, const wchar_t* text, DWORD size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(output, text, size, &written, nullptr) || written == 0) return;
    text += written;
    size -= written;
  }
}

// The restore: the cursor to its place at the end, then the modes, the cursor's size and
// visibility and the attribute as found.
// The control handler's thread waits for a frame being written to be done (wait); a fault on
// the thread that writes it cannot, and gives back without the lock.
void give_back(bool wait = true) {
  const bool locked = wait ? (AcquireSRWLockExclusive(&state.lock), true)
                           : TryAcquireSRWLockExclusive(&state.lock) != 0;
  if (state.taken) {
    state.taken = false;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (state.end_row >= 0 && GetConsoleScreenBufferInfo(state.screen, &info)) {
      const COORD place{0, static_cast<SHORT>(info.srWindow.Top + state.end_row)};
      SetConsoleCursorPosition(state.screen, place);
      if (state.end_line_feed) write_console(state.screen, L"\n", 1);
    }
    SetConsoleMode(state.screen, state.found_output_mode);
    if (state.input != nullptr) SetConsoleMode(state.input, state.found_input_mode);
    SetConsoleCursorInfo(state.screen, &state.found_cursor);
    SetConsoleTextAttribute(state.screen, state.found_attributes);
  }
  if (locked) ReleaseSRWLockExclusive(&state.lock);
}

// Ctrl-Break, and Ctrl-C where the console signals it although processed input is off (Wine's
// console on a terminal does), are keys while keys are read: the keystrokes 0000h and 2E03h.
BOOL WINAPI on_control(DWORD event) {
  if (state.input != nullptr && (event == CTRL_BREAK_EVENT || event == CTRL_C_EVENT)) {
    AcquireSRWLockExclusive(&state.keys_lock);
    if (state.control_key_count < state.control_keys.size())
      state.control_keys[state.control_key_count++] = event == CTRL_BREAK_EVENT ? 0x0000 : 0x2E03;
    ReleaseSRWLockExclusive(&state.keys_lock);
    SetEvent(state.key_event);
    return TRUE;
  }
  give_back();
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

// A fault (an access violation, an invariant's abort) gives the console back before the
// process ends as it would have; exit() and an exit for lack of memory do it too.
LONG WINAPI on_fault(EXCEPTION_POINTERS*) {
  give_back(false);
  return EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int signal) {
  give_back(false);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void restore_at_exit() { give_back(false); }

TerminalSize window_size(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(screen, &info)) {
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (rows > 0 && columns > 0) return {rows, columns};
  }
  return {25, 80};  // size not known: as if the whole screen fits
}

// The input mode of a run that reads keys: every key as an event, Ctrl-C among them.
DWORD key_mode(DWORD found) {
  found &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                               ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
  return found | ENABLE_WINDOW_INPUT;
}

// The console attribute after one SGR sequence's parameters (text from just after CSI to just
// before the final m), from the attribute before it: the renderer's colour numbers are ANSI's,
// whose order ansi_colour turns into the PC's (the console's attribute is the PC's attribute);
// 0 is the attribute found; bold is intensity; blink the console cannot show.
WORD sgr_attribute(WORD attribute, const char* params, const char* end) {
  while (params <= end) {
    int code = 0;
    while (params < end && *params >= '0' && *params <= '9') code = code * 10 + (*params++ - '0');
    ++params;  // the ; or the end
    const auto colour = [](int ansi) { return static_cast<WORD>(ansi_colour(ansi)); };
    if (code == 0) {
      attribute = state.found_attributes;
    } else if (code == 1) {
      attribute |= FOREGROUND_INTENSITY;
    } else if (code == 22) {
      attribute &= static_cast<WORD>(~FOREGROUND_INTENSITY);
    } else if (code >= 30 && code <= 37) {
      attribute = static_cast<WORD>((attribute & ~0x0F) | colour(code - 30));
    } else if (code >= 90 && code <= 97) {
      attribute = static_cast<WORD>((attribute & ~0x0F) | colour(code - 90) | FOREGROUND_INTENSITY);
    } else if (code >= 40 && code <= 47) {
      attribute = static_cast<WORD>((attribute & ~0xF0) | colour(code - 40) << 4);
    }
  }
  return attribute;
}

}  // namespace

void detail::ConsoleSink::send() {
  if (text_.empty()) return;
  const int count = static_cast<int>(text_.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text_.data(), count, nullptr, 0);
  if (size > 0) {
    wide_.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(CP_UTF8, 0, text_.data(), count, wide_.data(), size);
    write_console(output_, wide_.data(), static_cast<DWORD>(size));
  }
  text_.clear();
}

void detail::ConsoleSink::move_cursor() {
  send();
  const COORD place{static_cast<SHORT>(left_ + column_), static_cast<SHORT>(top_ + row_)};
  SetConsoleCursorPosition(output_, place);
}

void detail::ConsoleSink::set_cursor(bool visible, DWORD size) {
  send();
  CONSOLE_CURSOR_INFO cursor{};
  if (!GetConsoleCursorInfo(output_, &cursor)) return;
  cursor.bVisible = visible ? TRUE : FALSE;
  if (size != 0) cursor.dwSize = size;
  SetConsoleCursorInfo(output_, &cursor);
}

void detail::ConsoleSink::clear_window() {
  send();
  const DWORD width = static_cast<DWORD>(right_ - left_ + 1);
  for (int row = top_; row <= bottom_; ++row) {
    const COORD start{static_cast<SHORT>(left_), static_cast<SHORT>(row)};
    DWORD done = 0;
    FillConsoleOutputCharacterW(output_, L' ', width, start, &done);
    FillConsoleOutputAttribute(output_, attribute_, width, start, &done);
  }
}

void detail::ConsoleSink::write(const char* bytes, std::size_t count) {
  Locked locked;
  if (!state.taken) return;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) return;
  top_ = info.srWindow.Top;
  left_ = info.srWindow.Left;
  bottom_ = info.srWindow.Bottom;
  right_ = info.srWindow.Right;
  row_ = info.dwCursorPosition.Y - top_;
  column_ = info.dwCursorPosition.X - left_;

  const char* const end = bytes + count;
  const char* p = bytes;
  while (p < end) {
    if (*p != '\x1b' || p + 1 == end || p[1] != '[') {
      // A character: one column (the glyphs are one cell each; the bell takes none).
      const auto byte = static_cast<unsigned char>(*p);
      if ((byte & 0xC0) != 0x80 && byte >= 0x20) ++column_;
      text_.push_back(*p++);
      continue;
    }
    // A control sequence: CSI, parameters (a private marker among them), an intermediate,
    // the final byte.
    const char* const params = p + 2;
    p = params;
    while (p < end && (*p < 0x40 || *p > 0x7E)) ++p;
    if (p == end) break;
    const char final_byte = *p++;
    const char* const params_end = p - 1;
    const bool private_marker = params < params_end && *params == '?';
    std::array<int, 2> numbers{};
    std::size_t index = 0;
    for (const char* q = params; q < params_end; ++q) {
      if (*q >= '0' && *q <= '9') {
        numbers[index] = numbers[index] * 10 + (*q - '0');
      } else if (*q == ';' && index + 1 < numbers.size()) {
        ++index;
      }
    }
    switch (final_byte) {
      case 'm':
        send();
        attribute_ = sgr_attribute(attribute_, params, params_end);
        SetConsoleTextAttribute(output_, attribute_);
        break;
      case 'H':
        row_ = std::max(numbers[0], 1) - 1;
        column_ = std::max(numbers[1], 1) - 1;
        move_cursor();
        break;
      case 'C':
        column_ += std::max(numbers[0], 1);
        move_cursor();
        break;
      case 'J': clear_window(); break;
      case 'h':
      case 'l':
        // The cursor shown or hidden; autowrap is off for the whole run (the output mode).
        if (private_marker && numbers[0] == 25) set_cursor(final_byte == 'h', 0);
        break;
      case 'q':
        // The cursor's shape: a block for insert (1), the size found for the normal shape.
        set_cursor(true, numbers[0] == 1 ? 100 : state.found_cursor.dwSize);
        break;
      default: break;
    }
  }
  send();
}

ConsoleScreen::ConsoleScreen(void* input, void* output, bool input_console, bool output_console)
    : sink_(nullptr) {
  if (input_console) key_input_ = input;
  if (output_console) {
    screen_ = output;
  } else if (input_console) {
    // Standard output is redirected: the screen goes to the console's active buffer.
    opened_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened_ == INVALID_HANDLE_VALUE) opened_ = nullptr;
    screen_ = opened_;
  }
  sink_ = detail::ConsoleSink(screen_);
}

ConsoleScreen::~ConsoleScreen() {
  restore();
  if (opened_ != nullptr) CloseHandle(opened_);
}

void ConsoleScreen::prepare_restore() {
  int row = 0;
  bool line_feed = false;
  const bool placed = renderer_ && renderer_->end_place(row, line_feed);
  Locked locked;
  state.end_row = placed ? row : -1;
  state.end_line_feed = placed && line_feed;
}

bool ConsoleScreen::take_over() {
  // Keys read from a console whose screen buffer cannot be opened: nothing would show them.
  if (!has_screen()) return key_input_ == nullptr;
  if (taken_over_) return true;
  if (state.screen != nullptr) return false;  // another screen of this process has it

  DWORD output_mode = 0;
  DWORD input_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleMode(screen_, &output_mode) || !GetConsoleCursorInfo(screen_, &cursor) ||
      !GetConsoleScreenBufferInfo(screen_, &info))
    return false;
  if (key_input_ != nullptr && !GetConsoleMode(key_input_, &input_mode)) return false;

  // The renderer first: when memory is short that fails before anything is changed.
  RenderOptions options = render_options_from_environment();
  // The glyphs go out as UTF-8 and on as UTF-16, whatever the code page; the colours as the
  // console's attribute, which holds the 16 PC colours (never 24-bit ones).
  options.truecolor = false;
  renderer_.emplace(sink_, options, window_size(screen_));
  HANDLE key_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (key_event == nullptr) return false;
  const DWORD run_mode =
      (output_mode | ENABLE_PROCESSED_OUTPUT) & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT);
  if (!SetConsoleMode(screen_, run_mode)) {
    CloseHandle(key_event);
    renderer_.reset();
    return false;
  }
  {
    Locked locked;
    state.screen = screen_;
    state.input = key_input_;
    state.found_output_mode = output_mode;
    state.found_input_mode = input_mode;
    state.found_cursor = cursor;
    state.found_attributes = info.wAttributes;
    state.key_event = key_event;
    state.control_key_count = 0;
    state.taken = true;
  }
  sink_.set_attribute(info.wAttributes);
  prepare_restore();
  if (key_input_ != nullptr) SetConsoleMode(key_input_, key_mode(input_mode));
  SetConsoleCtrlHandler(on_control, TRUE);
  if (!state.hooks) {
    SetUnhandledExceptionFilter(on_fault);
    std::signal(SIGABRT, on_abort);
    std::atexit(restore_at_exit);
    state.hooks = true;
  }
  taken_over_ = true;
  return true;
}

void ConsoleScreen::restore() {
  if (!taken_over_) return;
  give_back();
  SetConsoleCtrlHandler(on_control, FALSE);
  {
    Locked locked;
    CloseHandle(state.key_event);
    state.key_event = nullptr;
    state.screen = nullptr;
    state.input = nullptr;
  }
  taken_over_ = false;
}

void ConsoleScreen::present(const Video& video) {
  if (!taken_over_) return;
  const TerminalSize size = window_size(screen_);
  const TerminalSize shown = renderer_->size();
  if (window_changed_ || size.rows != shown.rows || size.columns != shown.columns) {
    window_changed_ = false;
    renderer_->resize(size);
  }
  renderer_->present(video);
  prepare_restore();
}

void ConsoleScreen::bell() {
  if (taken_over_) renderer_->bell();
}

void* ConsoleScreen::key_event() const { return taken_over_ ? state.key_event : nullptr; }

std::size_t ConsoleScreen::take_control_keys(std::uint16_t* words, std::size_t room) {
  if (!taken_over_) return 0;
  AcquireSRWLockExclusive(&state.keys_lock);
  ResetEvent(state.key_event);
  const std::size_t count = std::min(room, state.control_key_count);
  std::copy_n(state.control_keys.begin(), count, words);
  std::copy(state.control_keys.begin() + static_cast<std::ptrdiff_t>(count),
            state.control_keys.begin() + static_cast<std::ptrdiff_t>(state.control_key_count),
            state.control_keys.begin());
  state.control_key_count -= count;
  if (state.control_key_count > 0) SetEvent(state.key_event);
  ReleaseSRWLockExclusive(&state.keys_lock);
  return count;
}

void ConsoleScreen::window_changed() { window_changed_ = true; }

}  // namespace host::windows
