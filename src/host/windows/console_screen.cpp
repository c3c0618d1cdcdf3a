#include "host/windows/console_screen.h"

#include <windows.h>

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
  wchar_t restore[64]{};  // the sequences that give the screen back, prepared after each frame
  DWORD restore_size = 0;
  HANDLE break_event = nullptr;
  std::atomic<int> breaks{0};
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

// The restore: the prepared sequences, then the modes, the cursor and the attribute as found.
// The control handler's thread waits for a frame being written to be done (wait); a fault on
// the thread that writes it cannot, and gives back without the lock.
void give_back(bool wait = true) {
  const bool locked = wait ? (AcquireSRWLockExclusive(&state.lock), true)
                           : TryAcquireSRWLockExclusive(&state.lock) != 0;
  if (state.taken) {
    state.taken = false;
    write_console(state.screen, state.restore, state.restore_size);
    SetConsoleMode(state.screen, state.found_output_mode);
    if (state.input != nullptr) SetConsoleMode(state.input, state.found_input_mode);
    SetConsoleCursorInfo(state.screen, &state.found_cursor);
    SetConsoleTextAttribute(state.screen, state.found_attributes);
  }
  if (locked) ReleaseSRWLockExclusive(&state.lock);
}

BOOL WINAPI on_control(DWORD event) {
  if (event == CTRL_BREAK_EVENT && state.input != nullptr) {
    ++state.breaks;
    SetEvent(state.break_event);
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

}  // namespace

void detail::ConsoleSink::write(const char* bytes, std::size_t count) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(count), nullptr, 0);
  if (size <= 0) return;
  wide_.resize(static_cast<std::size_t>(size));
  MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(count), wide_.data(), size);
  Locked locked;
  if (state.taken) write_console(output_, wide_.data(), static_cast<DWORD>(size));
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
  char text[64];
  int row = 0;
  bool line_feed = false;
  int size = 0;
  if (renderer_ && renderer_->end_place(row, line_feed)) {
    size = std::snprintf(text, sizeof text, "\x1b[0m\x1b[?7h\x1b[%d;1H%s\x1b[0 q\x1b[?25h", row + 1,
                         line_feed ? "\n" : "");
  } else {
    size = std::snprintf(text, sizeof text, "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h");
  }
  Locked locked;
  for (int i = 0; i < size; ++i) state.restore[i] = static_cast<unsigned char>(text[i]);
  state.restore_size = static_cast<DWORD>(size);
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
  options.utf8 = true;  // the glyphs go out as UTF-16, whatever the code page
  renderer_.emplace(sink_, options, window_size(screen_));
  HANDLE break_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (break_event == nullptr) return false;
  if (!SetConsoleMode(screen_,
                      output_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    CloseHandle(break_event);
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
    state.break_event = break_event;
    state.breaks = 0;
    state.taken = true;
  }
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
    CloseHandle(state.break_event);
    state.break_event = nullptr;
    state.screen = nullptr;
    state.input = nullptr;
  }
  taken_over_ = false;
}

void ConsoleScreen::attach(const Video& video, StandardHandles* handles) {
  video_ = &video;
  handles_ = handles;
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

void ConsoleScreen::before_block() {
  if (handles_ != nullptr) handles_->flush();
  if (video_ != nullptr) present(*video_);
}

void* ConsoleScreen::break_event() const { return taken_over_ ? state.break_event : nullptr; }

int ConsoleScreen::take_breaks() {
  if (!taken_over_ || state.breaks == 0) return 0;
  ResetEvent(state.break_event);
  return state.breaks.exchange(0);
}

void ConsoleScreen::window_changed() { window_changed_ = true; }

}  // namespace host::windows
