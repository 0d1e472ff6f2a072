// quarvel: `run` and `import` work on the command line and end; anything else
// opens the window. The window and the workbook writers are modules loaded only
// when wanted.
#include <iostream>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "platform/console.h"
#include "program/window_module.h"
#include "program/workbook_module.h"

int main(int argc, char** argv) {
  quarvel::attach_parent_console_if_needed();
  const std::vector<std::string> args(argv, argv + argc);

  const quarvel::CommandServices services = quarvel::module_command_services();
  if (const auto status = quarvel::run_command_line(args, std::cout, std::cerr, services)) return *status;

  return quarvel::run_window_module(argc, argv);
}
