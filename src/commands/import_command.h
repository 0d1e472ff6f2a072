#pragma once
// The command `quarvel import <session folder>`: reads the folder and lists
// every analysis with its first phase suggestion as CSV on standard output,
// and the number of calibrated BSE images on standard error.
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/balance/composition.h"
#include "core/instruments/image.h"
#include "base/result.h"

namespace quarvel {

inline constexpr std::string_view IMPORT_LISTING_HEADER = "sample,no,total,suggested,total_rule,mg_number,evidence";

// One CSV field: quoted, with inner quotes doubled, when it holds a comma, a
// quote or a line break; as it is otherwise.
std::string csv_field(std::string_view text);
// A field that is always quoted, inner quotes doubled.
std::string csv_quoted(std::string_view text);

// 100 Mg / (Mg + Fe) in moles with one decimal, or an empty text when the
// analysis has neither MgO nor FeOT.
std::string mg_number_text(const Spot& spot);
// One line of the listing, without its line feed.
std::string import_listing_line(const Spot& spot);

// The workbook of an imported session (every first suggestion accepted, phase
// means built, project evaluated): its bytes or the writer's message.
using ImportWorkbookWriter =
    std::function<Result<std::string>(const std::vector<Spot>&, const std::vector<Image>&)>;

// Runs the command on the whole argument list (program, "import", folder,
// options...) and returns the exit status. A folder that does not exist or
// cannot be listed is a failure ("cannot read {}: {}"); an existing folder
// without analyses lists the header only. With "--xlsx" and a file name after
// it the workbook is written first; "--xlsx" without a file name, or without a
// writer built in, is a failure, not a silent success.
int run_import_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                       const ImportWorkbookWriter& write_workbook = {});

}  // namespace quarvel
