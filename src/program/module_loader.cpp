/*
 * Finds the module through the /proc/self/exe link, opens it with dlopen and looks up one symbol,
 * turning a failure at each step into an Error.
 */
#include "program/module_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace quarvel {

Result<void*> load_module_entry(const char* file, const char* entry, const std::string& what) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Error{"the program's own folder is unknown (" + error.message() + ")"};
  const std::filesystem::path module = self.parent_path() / file;
  // RTLD_NOW makes an unresolved function fail here, where dlerror can explain it, not at a later
  // call.
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = ::dlerror();
    return Error{reason ? std::string(reason) : module.string() + " cannot be loaded"};
  }
  void* symbol = ::dlsym(handle, entry);
  if (!symbol) return Error{module.string() + " has no " + what + " entry point"};
  return symbol;
}

}  // namespace quarvel
