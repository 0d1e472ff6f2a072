#pragma once
// The command-line mode of quarvel. `quarvel run project.quarvel [--mc]
// [--xlsx workbook.xlsx]` evaluates a saved project and prints its CSV report;
// `quarvel import folder [--xlsx workbook.xlsx]` lists a session folder.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/import_command.h"
#include "core/balance/evaluation.h"
#include "base/result.h"
#include "document/doc.h"

namespace quarvel {

// Exit status of a command that stopped: unreadable input, failed workbook or write.
inline constexpr int EXIT_COMMAND_FAILED = 101;

enum class Command { Run, Import };

// The command the arguments ask for (argument 1 exactly "run" or "import" with
// at least one argument after it), or nothing: then the window opens.
std::optional<Command> command_of(const std::vector<std::string>& args);

// The bytes of the workbook of a document and its evaluation, or the writer's message.
using WorkbookWriter = std::function<Result<std::string>(const Doc&, const ProjectEvaluation&)>;

// Hooks the command line needs from other parts of the program; an empty hook
// means that part is not built into this program yet.
struct CommandServices {
  WorkbookWriter write_workbook;
  ImportWorkbookWriter import_workbook;
};

// `quarvel run`: returns the exit status; the report goes to `out`, a failure
// message to `err`.
int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const CommandServices& services);

// Dispatches the command of `args`; nothing when the arguments ask for the window.
std::optional<int> run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                    const CommandServices& services);

}  // namespace quarvel
