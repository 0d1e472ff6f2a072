// The workbook module: its one exported function hands over the writers.
#include "commands/workbook_commands.h"
#include "program/workbook_module.h"

extern "C" __attribute__((visibility("default"))) quarvel::WorkbookWriters quarvel_workbook_writers() {
  return {&quarvel::project_workbook_bytes, &quarvel::session_workbook_bytes};
}
