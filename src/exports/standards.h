#pragma once
// Secondary standards: analyses named "Standard" grouped by their population,
// compared with the accepted composition entered for each standard (recovery
// and drift from the first to the last analysis of the session).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/balance/composition.h"
#include "document/doc.h"
#include "exports/text_table.h"

namespace quarvel {

inline constexpr std::string_view STANDARD_PHASE = "Standard";

// One component of one standard; made afresh whenever needed.
struct StandardRow {
  std::size_t component = 0;
  double reference = 0.0;
  double measured = 0.0;
  std::optional<double> sd;
  std::optional<double> recovery;       // 100 x measured / reference
  std::optional<double> first_to_last;  // (last - first) x 100 / reference
  bool operator==(const StandardRow&) const = default;
};

// The population trimmed, or "Standard" when that leaves nothing.
std::string standard_name(const SpotRow& row);
// Distinct names of the rows whose phase is exactly "Standard", first seen first.
std::vector<std::string> standard_names(const Doc& doc);
// The compositions of one standard's analyses ordered by time, sample, point.
std::vector<Composition> standard_compositions(const Doc& doc, std::string_view name);
// Rows for the components with a reference or a measured mean above 0.
std::vector<StandardRow> standard_rows(const Composition& reference, const std::vector<Composition>& measured);
// The entered reference of a standard; all zero when there is none.
Composition standard_reference(const Doc& doc, std::string_view name);
// Header row, then one row per component of every standard.
TextTable standards_table(const Doc& doc);

}  // namespace quarvel
