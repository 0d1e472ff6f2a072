#include "core/balance/starting_bulk.h"

#include "core/text.h"

namespace quarvel {

std::optional<std::string> check_material_list(const Charge& charge) {
  const std::size_t needed = material_count(charge.geometry);
  if (charge.materials.size() >= needed) return std::nullopt;
  return std::string(geometry_label(charge.geometry)) + " uses " + std::to_string(needed) +
         " starting materials, but the project lists " + std::to_string(charge.materials.size()) +
         ": add the missing starting material on the Charge page";
}

std::optional<std::string> check_material_composition(const Material& material) {
  const double total = composition_total(material.comp);
  if (!(total > 0.0)) return material.name + ": enter the composition";
  if (total > 110.0) {
    return material.name + ": the composition adds up to " + fmt_fixed(total, 1) +
           " wt.%; check it (wt.% of the loaded material, near 100)";
  }
  return std::nullopt;
}

double material_minor(const Material& material, std::string_view name) {
  for (const auto& [pair_name, value] : material.minor) {
    if (eq_ignore_ascii_case(pair_name, name)) return value;
  }
  return 0.0;
}

Result<Composition> material_on_basis(const Material& material, bool dry) {
  if (auto message = check_material_composition(material)) return Error{*message};
  if (!dry) return material.comp;
  auto dry_comp = dry_composition(material.comp);
  if (!dry_comp) return Error{material.name + ": enter the composition"};
  return *dry_comp;
}

Result<StartingBulk> starting_bulk(const Charge& charge) {
  if (auto message = check_material_list(charge)) return Error{*message};
  const std::vector<std::size_t> layers = geometry_layers(charge.geometry);

  double total_mass = 0.0;
  for (std::size_t layer = 0; layer < layers.size(); ++layer) total_mass += charge.masses[layer];
  bool masses_ok = total_mass > 0.0;
  for (std::size_t layer = 0; masses_ok && layer < layers.size(); ++layer) {
    if (charge.masses[layer] < 0.0) masses_ok = false;
  }
  if (!masses_ok) return Error{"Loaded masses must be non-negative and sum to more than zero"};

  StartingBulk result;
  result.load_fractions.assign(material_count(charge.geometry), 0.0);
  for (std::size_t layer = 0; layer < layers.size(); ++layer) {
    const std::size_t k = layers[layer];
    const double mass = charge.masses[layer];
    const Material& material = charge.materials[k];
    if (mass > 0.0) {
      if (auto message = check_material_composition(material)) return Error{*message};
    }
    const double fraction = mass / total_mass;
    result.load_fractions[k] += fraction;
    // An empty layer adds nothing; skipping it keeps a not-a-number in an
    // unloaded material from spoiling the bulk.
    if (fraction == 0.0) continue;
    for (std::size_t c = 0; c < N_COMPONENTS; ++c) result.bulk[c] += fraction * material.comp[c];
  }
  if (!(composition_total(result.bulk) > 0.0)) return Error{"Enter the starting composition"};
  return result;
}

}  // namespace quarvel
