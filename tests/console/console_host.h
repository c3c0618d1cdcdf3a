// The headless host: video memory without a presenter, captured standard handles and scripted
// keys (or a key source of the test's own), and a console on them, for every unit test, fuzz
// target and benchmark that drives the console in memory.
//
//   test::ConsoleHost host({.input_console = false});   // keys from host.handles.input
//   host.handles.input = "12\r";
//   console::edit_line(host.con, line);
//
// Keys is the key source: host::ScriptedKeys by default; a key source of the test's own is
// made with the video memory when it takes it (to note what the screen shows at each key),
// else by its default constructor. Not movable: the console refers to the devices.
#pragma once

#include <type_traits>

#include "console/console.h"
#include "host/memory_handles.h"
#include "host/scripted_keys.h"
#include "host/video.h"

namespace test {

struct HostOptions {
  bool input_console = true;
  bool output_console = true;
};

template <typename Keys>
Keys make_keys(host::Video& video) {
  if constexpr (std::is_constructible_v<Keys, host::Video&>)
    return Keys(video);
  else
    return Keys();
}

template <typename Keys = host::ScriptedKeys>
struct HeadlessHost {
  explicit HeadlessHost(HostOptions options = {})
      : handles(video, options.input_console, options.output_console) {}
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  host::NullPresenter presenter;
  host::Video video{presenter};
  Keys keys = make_keys<Keys>(video);
  host::MemoryHandles handles;
  console::Console con{video, keys, handles};
};

using ConsoleHost = HeadlessHost<>;

}  // namespace test
