#include <iostream>
#include <string>

#include "program/module_loader.h"
#include "program/window_module.h"

namespace quarvel {

// Casts the untyped symbol to WindowModuleEntry and calls it; the compiler cannot check that cast,
// so the alias must match the module's exported function.
int run_window_module(int argc, char** argv) {
  const Result<void*> entry = load_module_entry(WINDOW_MODULE_FILE, WINDOW_MODULE_ENTRY, "window");
  if (!entry) {
    std::cerr << "Error: the window cannot be opened: " << entry.error() << '\n';
    return 1;
  }
  return reinterpret_cast<WindowModuleEntry>(*entry)(argc, argv);
}

}  // namespace quarvel
