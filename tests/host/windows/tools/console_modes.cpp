// Runs a program in this console and records what it may change in the console and must give
// back, before and after: the modes of the console's input and of its active screen buffer
// (CONIN$, CONOUT$: the console's own handles, whatever the standard handles are), the
// cursor's size and visibility, the text attribute and the code pages, one line each.
//
// Usage: console_modes DIRECTORY PROGRAM [ARGUMENT...]
// writes DIRECTORY\before, runs PROGRAM with the standard handles of this one, writes
// DIRECTORY\after and then DIRECTORY\rc (the program's exit code in decimal), for the tmux
// tests of the endings. Ctrl-C and Ctrl-Break are the program's: this one only waits.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string console_state() {
  HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  char text[160];
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool known = GetConsoleMode(input, &input_mode) && GetConsoleMode(output, &output_mode) &&
                     GetConsoleCursorInfo(output, &cursor) &&
                     GetConsoleScreenBufferInfo(output, &info);
  if (known) {
    std::snprintf(text, sizeof text,
                  "input=%04lx output=%04lx cursor=%lu,%d attribute=%02x cp=%u,%u\n",
                  static_cast<unsigned long>(input_mode), static_cast<unsigned long>(output_mode),
                  static_cast<unsigned long>(cursor.dwSize), cursor.bVisible ? 1 : 0,
                  static_cast<unsigned>(info.wAttributes), GetConsoleCP(), GetConsoleOutputCP());
  } else {
    std::snprintf(text, sizeof text, "no console\n");
  }
  CloseHandle(input);
  CloseHandle(output);
  return text;
}

void write_file(const std::wstring& path, const std::string& text) {
  if (FILE* f = _wfopen(path.c_str(), L"wb")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

BOOL WINAPI wait_on(DWORD) { return TRUE; }

// The command line after the first two words (this program's name and the directory).
const wchar_t* program_command_line() {
  const wchar_t* p = GetCommandLineW();
  for (int word = 0; word < 2; ++word) {
    bool quoted = false;
    while (*p != L'\0' && (quoted || (*p != L' ' && *p != L'\t'))) {
      if (*p == L'"') quoted = !quoted;
      ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
  }
  return p;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("Usage: console_modes DIRECTORY PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  const std::wstring directory = argv[1];
  SetConsoleCtrlHandler(wait_on, TRUE);
  write_file(directory + L"\\before", console_state());
  std::wstring command = program_command_line();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  DWORD code = 255;
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  write_file(directory + L"\\after", console_state());
  write_file(directory + L"\\rc", std::to_string(code) + "\n");
  return 0;
}
