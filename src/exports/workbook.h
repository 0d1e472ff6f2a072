#pragma once
// The Excel workbook of one run: the analyses, phase means, mineral formulae,
// image evidence, standards, every section of the report, the audit sheet with
// live formulas, and a manifest from which the run can be reproduced. Built
// whole in memory; nothing is written to disk here.
#include <cstdint>
#include <ctime>
#include <string_view>
#include <vector>

#include "core/balance/evaluation.h"
#include "base/result.h"
#include "document/doc.h"
#include "exports/text_table.h"

namespace quarvel {

inline constexpr std::string_view WORKBOOK_FILE_NAME = "mass_balance.xlsx";
inline constexpr std::string_view WORKBOOK_AUTHOR = "Quarvel user";
inline constexpr std::string_view WORKBOOK_SOFTWARE = "du-vido 0.4.9";
inline constexpr std::string_view APPLICATION_VERSION = "0.4.9";
// Characters of the project JSON kept in the manifest (a cell holds 32,767).
inline constexpr std::size_t MANIFEST_JSON_CHARS = 32000;

// The workbook bytes, or the writer's sentence on what it refused.
Result<std::vector<std::uint8_t>> write_workbook(const Doc& doc, const ProjectEvaluation& evaluation);
// The same with a given creation time (UTC).
Result<std::vector<std::uint8_t>> write_workbook(const Doc& doc, const ProjectEvaluation& evaluation,
                                                 std::time_t created);

// The eleven label-value rows of the "Manifest" sheet.
std::vector<TextRow> manifest_rows(const Doc& doc);

}  // namespace quarvel
