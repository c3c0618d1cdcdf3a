#include "runtime/startup.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <thread>

#include "console/console.h"
#include "console/display.h"
#include "console/keyboard.h"
#include "errors/run_error.h"
#include "fp/extended.h"
#include "runtime/console_device.h"

namespace runtime {

namespace {

// The pause before the "Hit any key" wait, so that a key still held down from the typing
// does not end it; keys typed during it are discarded with the rest.
constexpr std::chrono::milliseconds key_wait_pause{300};

// The value of the environment entry named exactly NO87, if there is one.
std::optional<std::string_view> no87_value(const char* const* environment) {
  constexpr std::string_view name = "NO87=";
  if (environment == nullptr) return std::nullopt;
  for (; *environment != nullptr; ++environment) {
    const std::string_view entry(*environment);
    if (entry.starts_with(name)) return entry.substr(name.size());
  }
  return std::nullopt;
}

// Floating point: NO87 forces the software engine and may carry a text for the user.
void set_up_floating_point(console::Console& con, const char* const* environment) {
  if (std::optional<std::string_view> value = no87_value(environment)) {
    const std::size_t start = value->find_first_not_of(' ');
    if (start != std::string_view::npos) {
      write_device(con.handles, value->substr(start));
      write_device(con.handles, "\r\n");
    }
    fp::select_engine(fp::Engine::software);
  } else {
    fp::select_engine(fp::coprocessor_available() ? fp::Engine::coprocessor : fp::Engine::software);
  }
  fp::clear_flags();  // no flag raised before the run (select_engine set the control word)
}

bool both_handles_are_console(const console::Console& con) {
  return con.keyboard.input_is_console && con.screen.output_is_console;
}

}  // namespace

void start_up(console::Console& con, const char* const* environment, ScreenTakeover* takeover) {
  set_up_floating_point(con, environment);
  con.keyboard.extended_services = true;
  if (takeover != nullptr) takeover->take_over();
  console::console_start(con);
  con.screen.output_is_console = con.handles.output_is_console();
  con.keyboard.input_is_console = con.handles.input_is_console();
  fp::clear_flags();
}

ProgramEnd end_program(Run& run) {
  run.pending_error = 0;
  return exit_sequence(run, exit_normal);
}

ProgramEnd exit_sequence(Run& run, int exit_code) {
  console::Console& con = run.con;
  const std::uint16_t pending = run.pending_error;
  if (errors::message_class(pending) != errors::startup_class) {
    if (pending != 0 && errors::message_class(pending) != errors::fatal_class &&
        both_handles_are_console(con)) {
      write_device_line_end(con);
      write_device_lines(con, errors::message_text(errors::code::hit_any_key));
      console::present_screen(con);
      std::this_thread::sleep_for(key_wait_pause);
      console::discard_typed_ahead(con);
      console::await_keystroke(con);
      write_device_line_end(con);
    }
    console::console_exit(con);
  }
  return {exit_code};
}

}  // namespace runtime
