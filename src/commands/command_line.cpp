/*
 * Turns the argument list into a command and carries it out, giving the exit status, or nothing
 * when no command was asked for. run_command_line asks command_of first, and its demand for three
 * arguments is what lets run_command use args.at(2) without a throw. A run reads the project text,
 * checks that it is UTF-8, parses it into a Doc, evaluates it, writes the workbook if asked, and
 * prints the CSV report last. A failure it detects on the way leaves through fail, before anything
 * has gone to `out`.
 */
#include "commands/command_line.h"

#include <algorithm>
#include <cstdint>

#include "core/balance/report.h"
#include "core/text.h"
#include "core/workers.h"
#include "document/doc_json.h"
#include "platform/file_read.h"
#include "platform/file_write.h"

namespace quarvel {
namespace {

// The search starts after the program name; the min keeps the start at end() when the list is
// empty.
bool has_argument(const std::vector<std::string>& args, std::string_view wanted) {
  return std::find(args.begin() + std::min<std::size_t>(1, args.size()), args.end(), wanted) != args.end();
}

int fail(std::ostream& err, const std::string& message) {
  err << message << '\n';
  return EXIT_COMMAND_FAILED;
}

}  // namespace

std::optional<Command> command_of(const std::vector<std::string>& args) {
  if (args.size() < 3) return std::nullopt;
  if (args[1] == "run") return Command::Run;
  if (args[1] == "import") return Command::Import;
  return std::nullopt;
}

int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const CommandServices& services) {
  const std::string& project_file = args.at(2);
  const bool monte_carlo = has_argument(args, "--mc");
  Result<std::string> text = read_regular_file(project_file);
  if (!text) return fail(err, "cannot read " + project_file + ": " + text.error());
  if (!is_valid_utf8(*text)) return fail(err, "cannot read " + project_file + ": the file is not UTF-8 text");

  Result<Doc> doc = doc_from_json_str(*text);
  if (!doc) return fail(err, project_file + " is not a project file: " + doc.error());
  // Its pages, faulted in already, serve the evaluation and the report.
  std::string().swap(*text);
  // The draws run on every CPU: their threads start while the evaluation
  // prepares them. Started before the project was read, they slowed its
  // reading and parsing by more than they gained.
  if (monte_carlo) start_workers();

  const ProjectEvaluation evaluation = evaluate_project(doc->project, monte_carlo);

  // args.at(2) above would have thrown on a shorter list, so begin() + 1 needs no bound here.
  const auto xlsx = std::find(args.begin() + 1, args.end(), "--xlsx");
  if (xlsx != args.end()) {
    // A workbook asked for but not named must not pass for success.
    if (xlsx + 1 == args.end()) return fail(err, "--xlsx needs the name of the workbook file after it");
    const std::string& workbook_file = *(xlsx + 1);
    if (!services.write_workbook)
      return fail(err, "Excel export failed: this build of quarvel cannot write workbooks yet");
    Result<std::string> bytes = services.write_workbook(*doc, evaluation);
    if (!bytes) return fail(err, "Excel export failed: " + bytes.error());
    // A view into the string, not a copy: `bytes` must stay alive and unchanged until the write
    // returns.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    if (const Result<bool> written = write_file_whole(workbook_file, {data, bytes->size()}); !written)
      return fail(err, "cannot write " + workbook_file + ": " + written.error());
  }

  out << report_csv(doc->project, evaluation);
  out.flush();
  return 0;
}

std::optional<int> run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                    const CommandServices& services) {
  const std::optional<Command> command = command_of(args);
  if (!command) return std::nullopt;
  switch (*command) {
    case Command::Run:
      return run_command(args, out, err, services);
    case Command::Import:
      return run_import_command(args, out, err, services.import_workbook);
  }
  // Both commands return inside the switch; this covers the path the compiler still sees after it.
  return std::nullopt;
}

}  // namespace quarvel
