#pragma once
// The texts of the Analyses table: its oxide columns and the cells of one
// analysis row, with their hover texts.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/project/analyses_checks.h"
#include "core/checks/outliers.h"
#include "core/phase_id/phase_candidates.h"
#include "document/doc.h"

namespace quarvel {

// Every oxide name of every analysis, each once (byte for byte), in the order
// first met walking the rows and their oxide lists.
std::vector<std::string> oxide_column_names(const std::vector<SpotRow>& rows);

// What the page takes from every analysis on each frame, in one pass over
// them: the outlier marks (outlier_marks) and the oxide column names.
struct AnalysesDigest {
  std::vector<std::optional<OutlierFlag>> marks;
  std::vector<std::string> oxides;
};
AnalysesDigest digest_analyses(const std::vector<SpotRow>& rows);
// The same, in a walk that also calls `each_row(chunk, i)` for every row: the
// rows cut into at most `chunks` runs in row order, read on all CPUs, each run
// in row order (as outlier_marks_reading_every_row).
AnalysesDigest digest_analyses(const std::vector<SpotRow>& rows, std::size_t chunks,
                               const std::function<void(std::size_t chunk, std::size_t i)>& each_row);
// The same, made again over `digest` with the compositions folded into
// `room` (both kept by a caller that makes the digest again and again).
void digest_analyses(const std::vector<SpotRow>& rows, std::size_t chunks,
                     const std::function<void(std::size_t chunk, std::size_t i)>& each_row, CompositionRoom& room,
                     AnalysesDigest& digest);

// The Mg number of the analysis's composition (all iron as FeOT), or nothing.
std::optional<double> mg_number(const Spot& spot);
// One decimal, or empty.
std::string mg_number_cell(const Spot& spot);

// The value of the first oxide of the analysis named exactly so, as reported.
std::optional<double> reported_oxide(const Spot& spot, std::string_view name);

// "MgO z +12.4", or "MgO far high" / "MgO far low" from |z| 99 on.
std::string outlier_text(const OutlierFlag& mark);
std::string outlier_hover_text(const OutlierFlag& mark, std::string_view phase);

// Source, time and comment on three lines.
std::string spot_hover_text(const Spot& spot);
// The evidence of every suggestion, best first, separated by a blank line.
std::string suggestion_hover_text(const std::vector<PhaseCandidate>& candidates);
// Whether the Suggested cell offers "use": the row is named otherwise than its
// first suggestion.
bool offers_use_link(const SpotRow& row);

// The words of the Total rule cell, dimmed or, for an anhydrous mineral outside
// the lab range, in the error colour.
struct TotalRuleCell {
  std::string_view text;
  bool error = false;
};
TotalRuleCell total_rule_cell(const SpotRow& row);

// The texts of the header hovers.
inline constexpr std::string_view SORT_HOVER = "Click to sort; click again to reverse.";
inline constexpr std::string_view OUTLIER_HEADER_HOVER =
    "The oxide that sets the analysis apart from the others of its phase, and by how much (modified z-score; beyond "
    "3.5 is an outlier; \"far high\" or \"far low\" is off the scale). Exclude it, or write in Reason / note why it "
    "stays.\nClick to sort; click again to reverse.";

}  // namespace quarvel
