/*
 * Groups the document's standard analyses by name, averages each group and compares it with the
 * reference entered under that name. standards_table drives the path: names first, then the
 * time-ordered compositions, then one row per relevant component, formatted as text. Grouping and
 * selection both go through standard_name, so a listed name has at least one analysis.
 */
#include "exports/standards.h"

#include <algorithm>
#include <tuple>

#include "core/text.h"

namespace quarvel {

// A blank population and one typed as "Standard" therefore fall into the same group.
std::string standard_name(const SpotRow& row) {
  const std::string_view trimmed = trim(row.population);
  return trimmed.empty() ? std::string(STANDARD_PHASE) : std::string(trimmed);
}

std::vector<std::string> standard_names(const Doc& doc) {
  std::vector<std::string> names;
  for (const auto& row : doc.spots) {
    if (row.phase != STANDARD_PHASE) continue;
    std::string name = standard_name(row);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  return names;
}

std::vector<Composition> standard_compositions(const Doc& doc, std::string_view name) {
  std::vector<const Spot*> spots;
  for (const auto& row : doc.spots)
    if (row.phase == STANDARD_PHASE && standard_name(row) == name) spots.push_back(&row.spot);
  // Time decides first, then sample, then point number; full ties keep document order. The drift
  // in standard_rows relies on this order.
  std::stable_sort(spots.begin(), spots.end(), [](const Spot* a, const Spot* b) {
    return std::tie(a->time, a->sample, a->no) < std::tie(b->time, b->sample, b->no);
  });
  std::vector<Composition> out;
  out.reserve(spots.size());
  for (const Spot* s : spots) out.push_back(spot_composition(*s));
  return out;
}

// Expects the analyses in session order, since drift is last minus first. With reference 50 and
// analyses 49 then 50, the mean is 49.5, recovery 99 % and drift 2 %.
std::vector<StandardRow> standard_rows(const Composition& reference, const std::vector<Composition>& measured) {
  const std::size_t n = measured.size();
  if (n == 0) return {};
  Composition mean{};
  for (const auto& c : measured)
    for (std::size_t k = 0; k < N_COMPONENTS; ++k) mean[k] += c[k] / static_cast<double>(n);
  const std::optional<Composition> sd = composition_sd(measured);
  std::vector<StandardRow> rows;
  for (std::size_t k = 0; k < N_COMPONENTS; ++k) {
    // Written as negated comparisons so that NaN counts as not above 0.
    if (!(reference[k] > 0.0) && !(mean[k] > 0.0)) continue;
    StandardRow row;
    row.component = k;
    row.reference = reference[k];
    row.measured = mean[k];
    if (sd) row.sd = (*sd)[k];
    // Recovery and drift divide by the reference, so they stay empty without one; drift also needs
    // two analyses.
    if (reference[k] > 0.0) {
      row.recovery = 100.0 * mean[k] / reference[k];
      if (n > 1) row.first_to_last = (measured.back()[k] - measured.front()[k]) * 100.0 / reference[k];
    }
    rows.push_back(row);
  }
  return rows;
}

Composition standard_reference(const Doc& doc, std::string_view name) {
  for (const auto& s : doc.standards)
    if (s.name == name) return s.reference;
  return Composition{};
}

TextTable standards_table(const Doc& doc) {
  TextTable table;
  table.push_back({"Standard", "Component", "Reference (wt.%)", "Measured mean (wt.%)", "SD", "n", "Recovery (%)",
                   "First to last (% of reference)"});
  for (const auto& name : standard_names(doc)) {
    const std::vector<Composition> measured = standard_compositions(doc, name);
    const std::string n = std::to_string(measured.size());
    for (const auto& row : standard_rows(standard_reference(doc, name), measured)) {
      table.push_back({
          name,
          std::string(COMPONENTS[row.component]),
          row.reference > 0.0 ? fmt_fixed(row.reference, 3) : std::string(),
          fmt_fixed(row.measured, 3),
          row.sd ? fmt_fixed(*row.sd, 3) : std::string(),
          n,
          row.recovery ? fmt_fixed(*row.recovery, 1) : std::string(),
          row.first_to_last ? fmt_fixed(*row.first_to_last, 1) : std::string(),
      });
    }
  }
  return table;
}

}  // namespace quarvel
