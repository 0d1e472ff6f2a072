#pragma once
// The window mode lives in a module of its own (quarvel-window.so beside the
// executable), so that `quarvel run` and `quarvel import` start without the
// window's libraries (GTK, OpenGL, cairo, Pango, librsvg, fontconfig...).

namespace quarvel {

// The module's file name, looked for in the executable's own folder.
inline constexpr const char* WINDOW_MODULE_FILE = "quarvel-window.so";

// The module's one entry point (extern "C" quarvel_window_main): the window
// mode with the process arguments; returns the exit status (1 when the window
// cannot be opened).
inline constexpr const char* WINDOW_MODULE_ENTRY = "quarvel_window_main";
using WindowModuleEntry = int (*)(int argc, char** argv);

// Loads the module from the folder of the running executable and runs the
// window mode. When the module cannot be loaded writes "Error: " and the
// reason on standard error and returns 1.
int run_window_module(int argc, char** argv);

}  // namespace quarvel
