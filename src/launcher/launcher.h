#pragma once
// The console launcher: starts the window program that sits in the same folder
// with the same arguments and standard handles, and ends with its exit status.
#include <string>

namespace quarvel {

// Exit status of a launcher that cannot find its own path.
inline constexpr int LAUNCHER_NO_OWN_PATH = 101;
// Exit status of a launcher that cannot start or wait for the program.
inline constexpr int LAUNCHER_CANNOT_START = 1;

// The program started by a launcher at `launcher_path`: "quarvel" in the same folder.
std::string program_beside(const std::string& launcher_path);

// Runs the launcher with the process's own argument list; returns the exit status.
int cli_main(int argc, char** argv);

}  // namespace quarvel
