#pragma once
// The workbooks the command line writes: that of a saved project and its
// evaluation (`run --xlsx`), and that of a freshly imported session with every
// first suggestion accepted and the phase means built (`import --xlsx`).
#include <string>
#include <vector>

#include "core/balance/composition.h"
#include "core/balance/evaluation.h"
#include "core/instruments/image.h"
#include "base/result.h"
#include "document/doc.h"

namespace quarvel {

// The workbook bytes, or the writer's message.
Result<std::string> project_workbook_bytes(const Doc& doc, const ProjectEvaluation& evaluation);

// The document of an imported session: the analyses and images added to a new
// project, each analysis named with its first suggestion, the means built.
Doc imported_session_document(std::vector<Spot> spots, std::vector<Image> images);
// That document's workbook, evaluated without Monte Carlo.
Result<std::string> session_workbook_bytes(const std::vector<Spot>& spots, const std::vector<Image>& images);

}  // namespace quarvel
