#include "core/phase_id/phase_classes.h"

#include <array>
#include <cstdint>

namespace quarvel {

namespace {

// The classes by the length of their names, so that a lookup compares the
// bytes of a few names of the right length only: the Analyses page looks up
// the phase of every analysis on every frame.
constexpr std::size_t LONGEST_CLASS_NAME = 32;
constexpr std::size_t MOST_OF_ONE_LENGTH = 8;
struct ClassesOfLength {
  std::array<std::uint8_t, MOST_OF_ONE_LENGTH> index{};
  std::size_t count = 0;
};
constexpr std::array<ClassesOfLength, LONGEST_CLASS_NAME + 1> CLASSES_BY_LENGTH = [] {
  std::array<ClassesOfLength, LONGEST_CLASS_NAME + 1> by_length{};
  for (std::size_t i = 0; i < PHASE_CLASSES.size(); ++i) {
    ClassesOfLength& same = by_length[PHASE_CLASSES[i].name.size()];
    same.index[same.count++] = static_cast<std::uint8_t>(i);
  }
  return by_length;
}();

bool same_bytes(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

std::optional<PhaseClass> find_phase_class(std::string_view name) {
  if (name.size() > LONGEST_CLASS_NAME) return std::nullopt;
  const ClassesOfLength& candidates = CLASSES_BY_LENGTH[name.size()];
  for (std::size_t j = 0; j < candidates.count; ++j) {
    const PhaseClass& row = PHASE_CLASSES[candidates.index[j]];
    if (same_bytes(row.name, name)) return row;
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
