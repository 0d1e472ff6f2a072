#pragma once
// The application's answer to each frame of the window toolkit.
#include "app/app.h"
#include "app/project/file_dialogs.h"
#include "app/toolkit/toolkit.h"

namespace quarvel {

// Runs every step of one frame in a fixed order; `frame` carries the input
// time, the close request and dropped files in, and the window commands out.
void update_frame(App& app, FrameIO& frame);

// The status line after a save through the save dialog: "{} saved." with the
// proposed name, or why the chosen file could not be written; a cancelled
// dialog leaves it as it was.
void report_save(App& app, const SaveResult& saved, const std::string& name);

// The window title for the App's current file and unsaved flag.
std::string window_title(const App& app);

}  // namespace quarvel
