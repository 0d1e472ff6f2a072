/*
 * Builds workbook bytes for the command line, from a finished document or from a bare list of
 * spots and images. The session path first makes a document out of its input, evaluates that, and
 * then goes through the same function as a saved project.
 */
#include "commands/workbook_commands.h"

#include "document/add_records.h"
#include "document/phase_assignment.h"
#include "document/phase_means.h"
#include "exports/workbook.h"

namespace quarvel {

Result<std::string> project_workbook_bytes(const Doc& doc, const ProjectEvaluation& evaluation) {
  Result<std::vector<std::uint8_t>> bytes = write_workbook(doc, evaluation);
  if (!bytes) return Error{bytes.error()};
  return std::string(bytes->begin(), bytes->end());
}

// The order matters: the rows must exist before a phase can be assigned to them, and the means are
// built from the rows once these carry their phases. Rows without candidates are left unassigned
// here.
Doc imported_session_document(std::vector<Spot> spots, std::vector<Image> images) {
  Doc doc;
  doc.project = default_project();
  add_analyses(doc, std::move(spots));
  add_images(doc, std::move(images));
  for (SpotRow& row : doc.spots)
    if (!row.candidates.empty()) assign_phase(row, row.candidates.front().phase);
  build_phase_means(doc.project, doc.spots);
  return doc;
}

Result<std::string> session_workbook_bytes(const std::vector<Spot>& spots, const std::vector<Image>& images) {
  const Doc doc = imported_session_document(spots, images);
  return project_workbook_bytes(doc, evaluate_project(doc.project, false));
}

}  // namespace quarvel
