#pragma once
// The parts of quarvel that only some runs need live in modules beside the
// executable, loaded when first wanted, so that the process starts without
// their libraries.
#include <string>

#include "base/result.h"

namespace quarvel {

// Loads `file` from the folder of the running executable (wherever it was
// started from) and finds its entry point `entry`; `what` names the module in
// the message when it has none. The module stays loaded until the process
// ends: its threads and exit handlers may still run after the caller is done.
Result<void*> load_module_entry(const char* file, const char* entry, const std::string& what);

}  // namespace quarvel
