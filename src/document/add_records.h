#pragma once
// Adding freshly read analyses and BSE images to a project, leaving out what it
// already holds, so an analysis exported or imported twice appears only once.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/balance/composition.h"
#include "core/instruments/image.h"
#include "document/doc.h"

namespace quarvel {

// True when a newly read analysis is one the project already holds.
bool is_duplicate_analysis(const Spot& held, const Spot& incoming);

// Appends the new analyses as rows named "Unidentified", unused, with their
// phase candidates; returns the status line "Imported {} analyses; skipped {}
// already present."
std::string add_analyses(Doc& doc, std::vector<Spot> spots);

// The rows add_analyses appends, made ahead (on every CPU): named
// "Unidentified", unused, with their phase candidates. `stop`, when given and
// raised, ends the work early with the rows made so far (a cancelled reading).
std::vector<SpotRow> new_analysis_rows(std::vector<Spot> spots, const std::atomic<bool>* stop = nullptr);
// add_analyses with the rows made ahead.
std::string add_analysis_rows(Doc& doc, std::vector<SpotRow> rows);

// Rows made ahead and compared among themselves, off the UI thread, so that
// adding them to a project is quick: each row's key (group, sample and point
// number) hashed, and whether it repeats an earlier row of the batch as it
// would in a project holding none of their keys.
struct PreparedAnalyses {
  std::vector<SpotRow> rows;
  std::vector<std::size_t> keys;
  std::vector<std::uint8_t> repeats;
  std::vector<std::size_t> sorted_keys;  // the distinct keys, sorted
  // Empty, with room for a project's rows and these, its memory already
  // written once: a large project then takes the batch by moving its rows,
  // not by growing its list (the fresh pages cost more than the moves).
  std::vector<SpotRow> room;
};
// `held` is the number of analyses the project is expected to hold when the
// batch joins; room is made for them when there are any.
PreparedAnalyses prepare_analyses(std::vector<SpotRow> rows, std::size_t held = 0);
// add_analysis_rows with the batch prepared ahead: the same rows added, the
// same status line.
std::string add_prepared_analyses(Doc& doc, PreparedAnalyses prepared);
// The same, leaving in `prepared` what the batch no longer needs (the
// project's former list among it), for the caller to free where it likes.
std::string join_prepared_analyses(Doc& doc, PreparedAnalyses& prepared);
// Appends the new images and sorts all images by name; returns the sentence
// " {} BSE images with calibration." that follows the status of add_analyses.
std::string add_images(Doc& doc, std::vector<Image> images);

}  // namespace quarvel
