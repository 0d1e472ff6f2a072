/*
 * Turns analysis rows into the strings and column names a table shows, and collects oxide names in
 * a parallel walk over the rows. Each chunk of rows fills a name list of its own, so workers share
 * no list while they run. The lists are then joined in chunk order, which gives the order of a
 * single pass. The digest overloads all end in the one that takes a room and a digest, which fills
 * the outlier marks in the same walk.
 */
#include "app/pages/analyses/analyses_row_text.h"

#include <algorithm>
#include <cmath>

#include "app/project/analyses_checks.h"
#include "core/balance/composition.h"
#include "core/phase_id/phase_classes.h"
#include "core/text.h"
#include "core/workers.h"

namespace quarvel {

namespace {

// Byte-for-byte equality of two short names, without a call per comparison.
bool same_name(std::string_view a, std::string_view b) {
  // The loop indexes b up to the size of a, so the sizes must match first.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Compares names by position and ignores the values. The same names in another order count as
// different, which costs a scan but adds no duplicate.
bool same_oxide_names(const Spot& a, const Spot& b) {
  if (a.oxides.size() != b.oxides.size()) return false;
  for (std::size_t k = 0; k < a.oxides.size(); ++k)
    if (!same_name(a.oxides[k].first, b.oxides[k].first)) return false;
  return true;
}

// Adds the analysis's oxide names that are not listed yet.
void add_oxide_names(const Spot& spot, std::vector<std::string>& names) {
  for (const auto& [name, value] : spot.oxides) {
    // Searches the list as it grows, so a name repeated within one analysis is added once.
    if (std::none_of(names.begin(), names.end(), [&](const std::string& known) { return same_name(known, name); }))
      names.push_back(name);
  }
}

// Each chunk's names in the order first met there, joined in chunk order with
// each new name added: the order first met over all rows.
std::vector<std::string> join_oxide_names(std::vector<std::vector<std::string>>& parts) {
  // Needs at least one part, even for no rows. Parts {SiO2, MgO} and {MgO, FeO} give SiO2, MgO,
  // FeO; the parts are left moved from.
  std::vector<std::string> names = std::move(parts.front());
  for (std::size_t k = 1; k < parts.size(); ++k)
    for (std::string& name : parts[k])
      if (std::none_of(names.begin(), names.end(), [&](const std::string& known) { return same_name(known, name); }))
        names.push_back(std::move(name));
  return names;
}

}  // namespace

std::vector<std::string> oxide_column_names(const std::vector<SpotRow>& rows) {
  const std::size_t workers = worker_count(rows.size(), 2000);
  std::vector<std::vector<std::string>> parts(workers);
  run_in_chunks(rows.size(), workers, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    // Starts null in each chunk, so a chunk's first row is scanned without looking at another
    // chunk's rows.
    const Spot* previous = nullptr;
    for (std::size_t i = begin; i < end; ++i) {
      // Analyses of one session list the same oxides: a list like the one
      // before adds nothing.
      const Spot& spot = rows[i].spot;
      if (!previous || !same_oxide_names(*previous, spot)) add_oxide_names(spot, parts[chunk]);
      previous = &spot;
    }
  });
  return join_oxide_names(parts);
}

AnalysesDigest digest_analyses(const std::vector<SpotRow>& rows) {
  return digest_analyses(rows, worker_count(rows.size(), 2000), [](std::size_t, std::size_t) {});
}

AnalysesDigest digest_analyses(const std::vector<SpotRow>& rows, std::size_t chunks,
                               const std::function<void(std::size_t chunk, std::size_t i)>& each_row) {
  CompositionRoom room;
  AnalysesDigest digest;
  digest_analyses(rows, chunks, each_row, room, digest);
  return digest;
}

void digest_analyses(const std::vector<SpotRow>& rows, std::size_t chunks,
                     const std::function<void(std::size_t chunk, std::size_t i)>& each_row, CompositionRoom& room,
                     AnalysesDigest& digest) {
  // One walk over every analysis on all CPUs folds the compositions for the
  // marks and lists each chunk's oxide names where they change: each
  // analysis's memory is read once.
  std::vector<std::vector<std::string>> parts(std::max<std::size_t>(chunks, 1));
  // Passes parts.size() rather than chunks, so that 0 chunks still has one list to write to. Since
  // rows are read on several CPUs, each_row must tolerate concurrent calls from different chunks.
  outlier_marks_reading_every_row(
      rows, parts.size(),
      [&](std::size_t chunk, std::size_t i, bool changed) {
        // A row that brings new names must arrive with changed set, or those names get no column.
        if (changed) add_oxide_names(rows[i].spot, parts[chunk]);
        each_row(chunk, i);
      },
      room, digest.marks);
  digest.oxides = join_oxide_names(parts);
}

std::optional<double> mg_number(const Spot& spot) { return mg_number(spot_composition(spot)); }

std::string mg_number_cell(const Spot& spot) {
  const auto value = mg_number(spot);
  return value ? fmt_fixed(*value, 1) : std::string();
}

std::optional<double> reported_oxide(const Spot& spot, std::string_view name) {
  for (const auto& [oxide, value] : spot.oxides)
    if (same_name(oxide, name)) return value;
  // Keeps an absent oxide distinct from one reported as 0.
  return std::nullopt;
}

std::string outlier_text(const OutlierFlag& mark) {
  const std::string name(mark.component < COMPONENTS.size() ? COMPONENTS[mark.component] : "?");
  // Tests the unrounded score: 98.96 still prints as "+99.0", while 99.0 gives "far high".
  if (std::fabs(mark.z) >= 99.0) return name + " far " + (mark.z > 0.0 ? "high" : "low");
  return name + " z " + (mark.z >= 0.0 ? "+" : "-") + fmt_fixed(std::fabs(mark.z), 1);
}

std::string outlier_hover_text(const OutlierFlag& mark, std::string_view phase) {
  const std::string name(mark.component < COMPONENTS.size() ? COMPONENTS[mark.component] : "?");
  // Gives the size without its sign, so the direction shows only in outlier_text.
  return name + " is " + fmt_fixed(std::fabs(mark.z), 1) + " robust standard deviations from the median of the other " +
         std::string(phase) +
         " analyses (modified z-score; flagged beyond 3.5). Look at the point before deciding.";
}

std::string spot_hover_text(const Spot& spot) { return spot.source + "\n" + spot.time + "\n" + spot.comment; }

std::string suggestion_hover_text(const std::vector<PhaseCandidate>& candidates) {
  std::string text;
  for (const PhaseCandidate& candidate : candidates) {
    // Tests the text so far, not the position, so empty evidence at the front leaves no blank
    // lines.
    if (!text.empty()) text += "\n\n";
    text += candidate.evidence;
  }
  return text;
}

bool offers_use_link(const SpotRow& row) {
  // The empty test must come first, because front() needs an element.
  return !row.candidates.empty() && row.phase != row.candidates.front().phase;
}

TotalRuleCell total_rule_cell(const SpotRow& row) {
  return {total_rule_text(row.phase, row.spot.total),
          total_rule(row.phase, row.spot.total) == TotalVerdict::TotalOutOfRange};
}

}  // namespace quarvel
