#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "program/window_module.h"

namespace quarvel {

namespace {

int cannot_open(const std::string& reason) {
  std::cerr << "Error: the window cannot be opened: " << reason << '\n';
  return 1;
}

}  // namespace

int run_window_module(int argc, char** argv) {
  // Beside the executable itself, wherever it was started from.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return cannot_open("the program's own folder is unknown (" + error.message() + ")");
  const std::filesystem::path module = self.parent_path() / WINDOW_MODULE_FILE;
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = ::dlerror();
    return cannot_open(reason ? reason : module.string() + " cannot be loaded");
  }
  auto entry = reinterpret_cast<WindowModuleEntry>(::dlsym(handle, WINDOW_MODULE_ENTRY));
  if (!entry) return cannot_open(module.string() + " has no window entry point");
  // The module stays loaded until the process ends: its threads and exit
  // handlers may still run after the window closed.
  return entry(argc, argv);
}

}  // namespace quarvel
