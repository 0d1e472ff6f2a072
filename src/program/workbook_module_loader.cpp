/*
 * Builds command services whose two lambdas share one lazily loaded set of writers, so creating
 * the services loads nothing and the first call of either lambda loads the module for both.
 */
#include "program/module_loader.h"
#include "program/workbook_module.h"

namespace quarvel {

namespace {

// Loaded once, on the first workbook asked for.
const Result<WorkbookWriters>& workbook_writers() {
  // The static keeps a failure as well: after a failed load, later calls get the same error
  // without another attempt.
  static const Result<WorkbookWriters> writers = []() -> Result<WorkbookWriters> {
    const Result<void*> entry = load_module_entry(WORKBOOK_MODULE_FILE, WORKBOOK_MODULE_ENTRY, "workbook");
    if (!entry) return Error{entry.error()};
    return reinterpret_cast<WorkbookModuleEntry>(*entry)();
  }();
  return writers;
}

}  // namespace

CommandServices module_command_services() {
  CommandServices services;
  services.write_workbook = [](const Doc& doc, const ProjectEvaluation& evaluation) -> Result<std::string> {
    const Result<WorkbookWriters>& writers = workbook_writers();
    // Checked on each call, since the stored result may be an error.
    if (!writers) return Error{writers.error()};
    return writers->project(doc, evaluation);
  };
  services.import_workbook = [](const std::vector<Spot>& spots,
                                const std::vector<Image>& images) -> Result<std::string> {
    const Result<WorkbookWriters>& writers = workbook_writers();
    if (!writers) return Error{writers.error()};
    return writers->session(spots, images);
  };
  return services;
}

}  // namespace quarvel
