// Prints what a program may change in the console and must give back: the modes of standard
// input and output, the cursor's size and visibility, the text attribute and the code pages,
// on one line, for the tmux tests of the endings (run before and after mtxsolve in the same
// console, the two lines must be the same). A handle that is not the console shows as "-".
#include <windows.h>

#include <cstdio>

namespace {

void print_mode(const char* name, DWORD handle_id) {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(handle_id), &mode)) {
    std::printf("%s=%04lx ", name, static_cast<unsigned long>(mode));
  } else {
    std::printf("%s=- ", name);
  }
}

}  // namespace

int main() {
  print_mode("input", STD_INPUT_HANDLE);
  print_mode("output", STD_OUTPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(output, &cursor))
    std::printf("cursor=%lu,%d ", static_cast<unsigned long>(cursor.dwSize),
                cursor.bVisible ? 1 : 0);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(output, &info))
    std::printf("attribute=%02x ", static_cast<unsigned>(info.wAttributes));
  std::printf("cp=%u,%u\n", GetConsoleCP(), GetConsoleOutputCP());
  return 0;
}
