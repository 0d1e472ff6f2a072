// quarvel: `run` and `import` work on the command line and end; anything else
// opens the window, whose module is loaded only then.
#include <iostream>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "commands/workbook_commands.h"
#include "platform/console.h"
#include "program/window_module.h"

int main(int argc, char** argv) {
  quarvel::attach_parent_console_if_needed();
  const std::vector<std::string> args(argv, argv + argc);

  quarvel::CommandServices services;
  services.write_workbook = quarvel::project_workbook_bytes;
  services.import_workbook = quarvel::session_workbook_bytes;
  if (const auto status = quarvel::run_command_line(args, std::cout, std::cerr, services)) return *status;

  return quarvel::run_window_module(argc, argv);
}
