// The console: one state for the process (print position, print window, attribute, mode,
// key line, line-entry and keyboard state, the number texts' area) and the host devices it
// works on.
//
// Every console operation takes the Console it works on. The program has one, made by its
// entry point (main.cpp, the web host's) on that host's devices, which start-up then
// prepares; tests make their own on the in-memory host.
#pragma once

#include "console/display.h"
#include "console/keyboard.h"
#include "console/line_entry.h"
#include "console/number_text.h"
#include "console/screen.h"
#include "host/handles.h"
#include "host/key_source.h"
#include "host/video.h"

namespace console {

struct Console {
  Console(host::Video& video_, host::KeySource& keys_, host::Handles& handles_)
      : video(video_), keys(keys_), handles(handles_) {}

  host::Video& video;
  host::KeySource& keys;
  host::Handles& handles;

  DisplayState display;
  ScreenState screen;
  KeyboardState keyboard;
  LineEntryState line_entry;
  NumberTextArea number_text;  // the print items' number texts
};

}  // namespace console
