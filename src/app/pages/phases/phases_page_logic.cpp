/*
 * Works on the project's phase list and turns it into text, drawing nothing and keeping no state
 * between calls. The melt is held as an index into that list, so taking a phase out has to correct
 * it in the same call. The cells and the copied table are built as strings from the same entries.
 */
#include "app/pages/phases/phases_page_logic.h"

#include "core/text.h"

namespace quarvel {

PhaseEntry direct_entry_phase(std::size_t phases_before) {
  PhaseEntry entry;
  entry.phase.name = "Phase " + std::to_string(phases_before + 1);
  entry.phase.comp.fill(0.0);
  entry.phase.active = true;
  entry.phase.restore = true;
  entry.choice = "Custom phase";
  return entry;
}

void remove_phase(Project& project, std::size_t index) {
  if (index >= project.phases.size()) return;
  project.phases.erase(project.phases.begin() + static_cast<std::ptrdiff_t>(index));
  // The comparison uses the index from before the erase: with the melt at 3, removing phase 1
  // makes it 2, while removing phase 5 leaves it at 3.
  if (!project.melt) return;
  if (*project.melt == index) {
    project.melt.reset();
  } else if (*project.melt > index) {
    --*project.melt;
  }
}

double own_row_value(const PhaseEntry& entry, std::string_view name) {
  const auto found = find_minor_mean(name, entry);
  return found ? found->mean : 0.0;
}

void set_own_row_value(PhaseEntry& entry, std::string_view name, double value) {
  for (MinorMean& minor : entry.minor) {
    if (eq_ignore_ascii_case(minor.name, name)) {
      // Only the mean changes; the analyte keeps its SD and n.
      minor.mean = value;
      return;
    }
  }
  entry.minor.push_back(MinorMean{std::string(name), value, std::nullopt, 0});
}

std::string analyses_cell(const PhaseEntry& entry) {
  return entry.spots.empty() ? std::string("entered") : std::to_string(entry.spots.size());
}

// Without a semicolon find gives npos, and substr then runs to the end.
std::string formula_cell(std::string_view summary) { return std::string(summary.substr(0, summary.find(';'))); }

std::string minor_analytes_cell(const PhaseEntry& entry) {
  std::string text;
  for (const MinorMean& minor : entry.minor) {
    if (!text.empty()) text += '\n';
    text += minor.name + " " + fmt_fixed(minor.mean, 3);
    if (minor.sd) text += " \xC2\xB1 " + fmt_fixed(*minor.sd, 3);
    text += " (n = " + std::to_string(minor.n) + ")";
  }
  return text;
}

bool any_minor_analytes(const std::vector<PhaseEntry>& phases) {
  for (const PhaseEntry& entry : phases)
    if (!entry.minor.empty()) return true;
  return false;
}

TextTable phase_table(const std::vector<PhaseEntry>& phases) {
  TextTable table;
  TextRow header{"wt.%"};
  for (const PhaseEntry& entry : phases) {
    const std::size_t n = entry.spots.size();
    header.push_back(n > 0 ? entry.phase.name + " (n = " + std::to_string(n) + ")" : entry.phase.name);
  }
  table.push_back(std::move(header));
  for (std::size_t j = 0; j < N_COMPONENTS; ++j) {
    bool held = false;
    // One phase above 0 is enough to keep the row, and the other phases then show 0.00 in it.
    for (const PhaseEntry& entry : phases) held = held || entry.phase.comp[j] > 0.0;
    if (!held) continue;
    TextRow row{std::string(COMPONENTS[j])};
    for (const PhaseEntry& entry : phases) {
      std::string cell = fmt_fixed(entry.phase.comp[j], 2);
      if (entry.sd) cell += " \xC2\xB1 " + fmt_fixed((*entry.sd)[j], 2);
      row.push_back(std::move(cell));
    }
    table.push_back(std::move(row));
  }
  TextRow total{"Total"};
  // Taken from the unrounded composition, so it can differ in the last digit from the sum of the
  // printed cells.
  for (const PhaseEntry& entry : phases) total.push_back(fmt_fixed(composition_total(entry.phase.comp), 2));
  table.push_back(std::move(total));
  return table;
}

}  // namespace quarvel
