#pragma once
// Writing workbooks lives in a module of its own (quarvel-workbook.so beside
// the executable), so that `quarvel run` and `quarvel import` without --xlsx
// start without libxlsxwriter, libzip and what they load (OpenSSL's libcrypto
// among them): a few milliseconds of every run.
#include <string>
#include <vector>

#include "base/result.h"
#include "commands/command_line.h"
#include "core/balance/evaluation.h"
#include "core/instruments/image.h"
#include "document/doc.h"

namespace quarvel {

// The module's file name, looked for in the executable's own folder.
inline constexpr const char* WORKBOOK_MODULE_FILE = "quarvel-workbook.so";

// The module's one entry point (extern "C" quarvel_workbook_writers) gives
// the command line's two workbook writers.
inline constexpr const char* WORKBOOK_MODULE_ENTRY = "quarvel_workbook_writers";
struct WorkbookWriters {
  Result<std::string> (*project)(const Doc& doc, const ProjectEvaluation& evaluation) = nullptr;
  Result<std::string> (*session)(const std::vector<Spot>& spots, const std::vector<Image>& images) = nullptr;
};
using WorkbookModuleEntry = WorkbookWriters (*)();

// The command line's services with workbook writers that load the module on
// first use; when it cannot be loaded they give the reason as their message.
CommandServices module_command_services();

}  // namespace quarvel
