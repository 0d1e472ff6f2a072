// The window module: its one exported function hands the arguments to the
// window mode.
#include <string>
#include <vector>

#include "app/shell/window_main.h"
#include "program/window_module.h"

extern "C" __attribute__((visibility("default"))) int quarvel_window_main(int argc, char** argv) {
  return quarvel::run_window_mode(std::vector<std::string>(argv, argv + argc));
}
