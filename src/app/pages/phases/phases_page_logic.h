#pragma once
// What the Phases page computes and changes, apart from its drawing: the phase
// added by hand, the removal that keeps the melt reference on its phase, the
// values of the minor-oxide rows, the texts of the cells and the phase table
// that is copied for a manuscript.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/balance/project.h"
#include "exports/text_table.h"

namespace quarvel {

// The phase "Add phase (direct entry)" appends after `phases_before` phases:
// "Phase {n + 1}", a custom phase with all components 0, in the balance,
// restored, without analyses, SDs or minor analytes.
PhaseEntry direct_entry_phase(std::size_t phases_before);

// Takes phase `index` out (later phases move one place left); the melt
// reference follows its phase and is cleared with it. An index past the end
// changes nothing.
void remove_phase(Project& project, std::size_t index);

// The phase's amount of a minor oxide with a row of its own: the mean of its
// first minor analyte of that name (ASCII case-insensitive), else 0.
double own_row_value(const PhaseEntry& entry, std::string_view name);
// Writes a typed amount back to that analyte, or appends one under `name`
// (no SD, n = 0) when the phase has none.
void set_own_row_value(PhaseEntry& entry, std::string_view name, double value);

// "Analyses (n)" cell: the number of analyses, or "entered" for a phase typed in.
std::string analyses_cell(const PhaseEntry& entry);
// The formula summary up to its first semicolon (the whole text without one).
std::string formula_cell(std::string_view summary);
// One line per minor analyte: "NiO 0.123 ± 0.010 (n = 4)".
std::string minor_analytes_cell(const PhaseEntry& entry);
bool any_minor_analytes(const std::vector<PhaseEntry>& phases);

// Phase compositions as mean ± 1 SD with the number of analyses: a header
// row, one row per component that some phase holds (above 0), and a Total.
TextTable phase_table(const std::vector<PhaseEntry>& phases);

}  // namespace quarvel
