// The headless host for the run-time tests, with the run on its console; plus helpers that run
// an ending and hand back how it ended.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console.h"
#include "console/console_host.h"
#include "errors/run_error.h"
#include "host/scripted_keys.h"
#include "runtime/reports.h"
#include "runtime/run.h"
#include "runtime/startup.h"

namespace runtime_test {

// The headless host with the run on its console. Keys: the key source (console_host.h).
template <typename Keys = host::ScriptedKeys>
struct RuntimeHost : test::HeadlessHost<Keys> {
  RuntimeHost(bool input_console, bool output_console)
      : test::HeadlessHost<Keys>({input_console, output_console}) {
    // The console-handle flags as start-up takes them from the handles.
    this->con.keyboard.input_is_console = input_console;
    this->con.screen.output_is_console = output_console;
  }

  // The text of screen row (1-based), trailing blanks dropped.
  std::string row_text(int row) const {
    std::string text;
    for (int column = 0; column < this->video.columns(); ++column)
      text += static_cast<char>(this->video.cell(0, row - 1, column).character);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // Whether some screen row holds the text.
  bool screen_shows(const std::string& text) const {
    for (int row = 1; row <= this->video.rows(); ++row)
      if (row_text(row).find(text) != std::string::npos) return true;
    return false;
  }

  runtime::Run run{this->con};
};

// Runs an ending and returns its exit code.
inline int exit_code_of(const std::function<runtime::ProgramEnd()>& ending) {
  return ending().exit_code;
}

// Runs code that must raise, and returns what it raised.
inline errors::RunError raised_by(const std::function<void()>& code) {
  try {
    code();
  } catch (const errors::RunError& error) {
    return error;
  }
  ADD_FAILURE() << "nothing was raised";
  return {0};
}

}  // namespace runtime_test
