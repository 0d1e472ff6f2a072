#pragma once
// The window mode of the program: builds the App, opens what the first
// argument names and runs the window until it closes.
#include <string>
#include <vector>

namespace quarvel {

// `args` are the process arguments, the program first. Returns the exit
// status: 0 after the window closed, 1 when it could not be opened (the
// reason is written on standard error).
int run_window_mode(const std::vector<std::string>& args);

}  // namespace quarvel
