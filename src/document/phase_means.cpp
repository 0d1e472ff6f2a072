/*
 * Groups the rows that take part by phase and population, averages each group into a phase, and
 * puts the new phases after the entries that have no spots. Project::melt is an index into
 * Project::phases, so both are rewritten together and the melt is found again by name. The group
 * key serves as the phase name and is what links a rebuilt phase to its predecessor.
 */
#include "document/phase_means.h"

#include <optional>
#include <string_view>

#include "core/phase_id/phase_classes.h"
#include "core/text.h"

namespace quarvel {
namespace {

// One phase in the making. The three vectors grow together, one element per row, so an index means
// the same analysis in each.
struct Group {
  std::string key;
  std::string phase;
  std::vector<Composition> compositions;
  std::vector<std::string> ids;
  std::vector<std::vector<OxidePair>> oxides;
};

bool takes_part(const SpotRow& row) {
  return row.include && row.phase != "Unidentified" && row.phase != "Standard";
}

// The population is trimmed first: "Garnet" with population "rim" gives "Garnet (rim)", with an
// empty one just "Garnet".
std::string group_key(const SpotRow& row) {
  const std::string_view population = trim(row.population);
  if (population.empty()) return row.phase;
  return row.phase + " (" + std::string(population) + ")";
}

}  // namespace

std::size_t build_phase_means(Project& project, const std::vector<SpotRow>& rows) {
  std::vector<Group> groups;
  for (const auto& row : rows) {
    if (!takes_part(row)) continue;
    std::string key = group_key(row);
    Group* group = nullptr;
    for (auto& g : groups)
      if (g.key == key) {
        group = &g;
        break;
      }
    if (group == nullptr) {
      groups.push_back(Group{std::move(key), row.phase, {}, {}, {}});
      // Used only until the next row, since a later push_back may move the groups.
      group = &groups.back();
    }
    group->compositions.push_back(spot_composition(row.spot));
    group->ids.push_back(row.spot.sample + "/" + std::to_string(row.spot.no));
    group->oxides.push_back(row.spot.oxides);
  }

  // Kept by name because the rebuild can shift indices; an index past the end counts as no melt.
  std::optional<std::string> old_melt;
  if (project.melt && *project.melt < project.phases.size()) old_melt = project.phases[*project.melt].phase.name;

  const std::vector<PhaseEntry> old = std::move(project.phases);
  std::vector<PhaseEntry> phases;
  for (const auto& entry : old)
    if (entry.spots.empty()) phases.push_back(entry);

  for (auto& group : groups) {
    const auto n = static_cast<double>(group.compositions.size());
    PhaseEntry entry;
    entry.phase.name = group.key;
    // Each analysis adds its share: 40 and 42 with n = 2 add 20 and 21, giving 41.
    for (const auto& c : group.compositions)
      for (std::size_t k = 0; k < N_COMPONENTS; ++k) entry.phase.comp[k] += c[k] / n;
    entry.phase.active = true;
    entry.phase.restore = true;
    // The first old phase of the same name passes on its settings; a new name keeps both flags on.
    for (const auto& previous : old)
      if (previous.phase.name == group.key) {
        entry.phase.k_override = previous.phase.k_override;
        entry.phase.active = previous.phase.active;
        entry.phase.restore = previous.phase.restore;
        entry.domain = previous.domain;
        break;
      }
    entry.choice = group.phase;
    // Must come before the compositions are moved into the entry below.
    entry.sd = composition_sd(group.compositions);
    entry.minor = collect_minor_analytes(group.oxides);
    entry.spots = std::move(group.compositions);
    entry.spot_ids = std::move(group.ids);
    phases.push_back(std::move(entry));
  }

  project.melt.reset();
  if (old_melt)
    for (std::size_t i = 0; i < phases.size(); ++i)
      if (phases[i].phase.name == *old_melt) {
        project.melt = i;
        break;
      }
  // Without a phase of the old name, the first whose choice is a melt name is taken; otherwise
  // melt stays empty.
  if (!project.melt)
    for (std::size_t i = 0; i < phases.size(); ++i)
      if (is_melt_name(phases[i].choice)) {
        project.melt = i;
        break;
      }
  project.phases = std::move(phases);
  return groups.size();
}

std::string phase_means_status(std::size_t built) {
  return "Built " + std::to_string(built) + " phase means from the included analyses. Review them on the Phases tab.";
}

}  // namespace quarvel
