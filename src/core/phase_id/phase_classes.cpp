#include "core/phase_id/phase_classes.h"

namespace quarvel {

std::optional<PhaseClass> find_phase_class(std::string_view name) {
  for (const PhaseClass& row : PHASE_CLASSES) {
    if (row.name == name) return row;
  }
  return std::nullopt;
}

TotalVerdict total_rule(std::string_view class_name, double total) {
  const std::optional<PhaseClass> found = find_phase_class(class_name);
  if (!found) return TotalVerdict::NoClass;
  switch (found->category) {
    case PhaseCategory::Unclassified:
      return TotalVerdict::NoClass;
    case PhaseCategory::Hydrous:
    case PhaseCategory::Carbonate:
    case PhaseCategory::GlassOrOther:
      return TotalVerdict::NoTotalRule;
    case PhaseCategory::Anhydrous:
      break;
  }
  // Both comparisons are false for NaN, which therefore lands out of range.
  return (TOTAL_RULE_MIN <= total && total <= TOTAL_RULE_MAX) ? TotalVerdict::TotalInRange
                                                              : TotalVerdict::TotalOutOfRange;
}

bool is_melt_name(std::string_view name) { return name.find("melt") != std::string_view::npos; }

}  // namespace quarvel
