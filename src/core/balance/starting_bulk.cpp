/*
 * Mixes the weighed layers of a charge into one bulk composition and checks the materials behind
 * it. mix_layers does the arithmetic and reports a failure as a bare code; starting_bulk turns
 * that code into text by running the matching check again on the charge. Both routes rest on the
 * same material_count and plausible_total, so a limit changed for one has to change for the other.
 */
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

namespace {

// A loaded material's total must be above 0 and at most 110 wt.%.
bool plausible_total(double total) { return total > 0.0 && total <= 110.0; }

}  // namespace

std::optional<std::string> check_material_composition(const Material& material) {
  const double total = composition_total(material.comp);
  // Written as a negation so that a not-a-number total also ends here.
  if (!(total > 0.0)) return material.name + ": enter the composition";
  if (!plausible_total(total)) {
    return material.name + ": the composition adds up to " + fmt_fixed(total, 1) +
           " wt.%; check it (wt.% of the loaded material, near 100)";
  }
  return std::nullopt;
}

double material_minor(const Material& material, std::string_view name) {
  for (const auto& [pair_name, value] : material.minor) {
    if (eq_ignore_ascii_case(pair_name, name)) return value;
  }
  // The caller cannot tell this from a listed content of zero.
  return 0.0;
}

Result<Composition> material_on_basis(const Material& material, bool dry) {
  if (auto message = check_material_composition(material)) return Error{*message};
  if (!dry) return material.comp;
  auto dry_comp = dry_composition(material.comp);
  if (!dry_comp) return Error{material.name + ": enter the composition"};
  return *dry_comp;
}

MixOutcome mix_layers(Geometry geometry, std::size_t listed, const Composition* compositions,
                      const std::array<double, 3>& masses, LayerMix& mix) {
  if (listed < material_count(geometry)) return MixOutcome::TooFewMaterials;
  const std::size_t layers = layer_count(geometry);

  double total_mass = 0.0;
  for (std::size_t layer = 0; layer < layers; ++layer) total_mass += masses[layer];
  // A not-a-number sum fails here as well. The loop below is still needed: masses 5 and -1 sum to
  // 4 and would pass.
  bool masses_ok = total_mass > 0.0;
  for (std::size_t layer = 0; masses_ok && layer < layers; ++layer) {
    if (masses[layer] < 0.0) masses_ok = false;
  }
  if (!masses_ok) return MixOutcome::BadMasses;

  mix.bulk = Composition{};
  mix.fractions = {};
  for (std::size_t layer = 0; layer < layers; ++layer) {
    const std::size_t k = layer_material(geometry, layer);
    const double mass = masses[layer];
    const Composition& comp = compositions[k];
    // Only a layer with mass is checked, so a material that is listed but not loaded may stay
    // blank.
    if (mass > 0.0 && !plausible_total(composition_total(comp))) {
      mix.failed = k;
      return MixOutcome::ImplausibleMaterial;
    }
    const double fraction = mass / total_mass;
    // Adds rather than assigns, because layers that share a material pool their shares: masses 10,
    // 20, 10 with the same material in the outer two give 0.5 and 0.5.
    mix.fractions[k] += fraction;
    // An empty layer adds nothing; skipping it keeps a not-a-number in an
    // unloaded material from spoiling the bulk.
    if (fraction == 0.0) continue;
    for (std::size_t c = 0; c < N_COMPONENTS; ++c) mix.bulk[c] += fraction * comp[c];
  }
  if (!(composition_total(mix.bulk) > 0.0)) return MixOutcome::NothingLoaded;
  return MixOutcome::Mixed;
}

Result<StartingBulk> starting_bulk(const Charge& charge) {
  std::array<Composition, 3> compositions{};
  for (std::size_t k = 0; k < compositions.size() && k < charge.materials.size(); ++k) {
    compositions[k] = charge.materials[k].comp;
  }
  LayerMix mix;
  switch (mix_layers(charge.geometry, charge.materials.size(), compositions.data(), charge.masses, mix)) {
    // The dereference holds because mix_layers gives this code under the very condition that makes
    // the check return a message.
    case MixOutcome::TooFewMaterials: return Error{*check_material_list(charge)};
    case MixOutcome::BadMasses: return Error{"Loaded masses must be non-negative and sum to more than zero"};
    // The check sees the same composition that mix_layers refused, so it has a message to give.
    case MixOutcome::ImplausibleMaterial: return Error{*check_material_composition(charge.materials[mix.failed])};
    case MixOutcome::NothingLoaded: return Error{"Enter the starting composition"};
    case MixOutcome::Mixed: break;
  }
  StartingBulk result;
  result.bulk = mix.bulk;
  // The mix has three slots whatever the geometry; those past its material count are cut off.
  result.load_fractions.assign(mix.fractions.begin(),
                               mix.fractions.begin() + static_cast<std::ptrdiff_t>(material_count(charge.geometry)));
  return result;
}

}  // namespace quarvel
