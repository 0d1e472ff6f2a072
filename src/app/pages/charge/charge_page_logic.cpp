/*
 * Computes the numbers, labels and messages of the Charge page and makes its edits to the project.
 * bulk_view mixes the charge once, and own_row_bulk and own_row_dry take that result, so the cells
 * of a minor oxide rest on the same load fractions as the bulk beside them. Which oxides have
 * their own row is held in the fit settings, while the amounts lie in the pairs of each material.
 * The two are joined by oxide name without regard to ASCII case, so removing a row has to change
 * both.
 */
#include "app/pages/charge/charge_page_logic.h"

#include <algorithm>
#include <cmath>

#include "core/balance/starting_bulk.h"
#include "core/instruments/pasted_composition.h"
#include "core/text.h"

namespace quarvel {

std::size_t shown_material_count(const Charge& charge) {
  return std::min(material_count(charge.geometry), charge.materials.size());
}

std::string layer_material_name(const Charge& charge, std::size_t layer) {
  const std::vector<std::size_t> layers = geometry_layers(charge.geometry);
  // A layer leads to a material number, and that number to the list. Both steps are checked
  // because the geometry can call for more materials than the charge lists.
  if (layer >= layers.size() || layers[layer] >= charge.materials.size()) return {};
  return charge.materials[layers[layer]].name;
}

bool single_mass_needs_entry(const Charge& charge) {
  const double mass = charge.masses[0];
  // The negated test also catches NaN and infinity, besides zero and negative masses.
  return charge.geometry == Geometry::Single && !(std::isfinite(mass) && mass > 0.0);
}

std::optional<BulkView> bulk_view(const Charge& charge) {
  // Unknown loads matter only with two or more materials, since one material has nothing to share
  // out.
  if (!charge.loads_known && material_count(charge.geometry) > 1) return std::nullopt;
  auto mixed = starting_bulk(charge);
  if (!mixed) return std::nullopt;
  BulkView view;
  view.bulk = mixed->bulk;
  view.load_fractions = std::move(mixed->load_fractions);
  view.dry_sum = dry_total(view.bulk);
  view.dry = dry_composition(view.bulk);
  return view;
}

std::string value_cell(std::optional<double> value, int decimals) {
  return value ? fmt_fixed(*value, decimals) : std::string("-");
}

std::optional<double> own_row_bulk(const Charge& charge, const std::optional<BulkView>& bulk, std::string_view name) {
  if (!bulk) return std::nullopt;
  double sum = 0.0;
  // The fractions follow the geometry and the materials follow the project, so the shorter of the
  // two bounds the loop. Fractions 0.6 and 0.4 with amounts 0.5 and 1.0 give 0.3 + 0.4 = 0.7.
  const std::size_t shown = std::min(shown_material_count(charge), bulk->load_fractions.size());
  for (std::size_t j = 0; j < shown; ++j) sum += bulk->load_fractions[j] * material_minor(charge.materials[j], name);
  return sum;
}

std::optional<double> own_row_dry(const Charge& charge, const std::optional<BulkView>& bulk, std::string_view name) {
  if (!bulk || !(bulk->dry_sum > 0.0)) return std::nullopt;
  // own_row_bulk is empty only without a bulk, which the test above rules out. A bulk amount of
  // 0.7 with a dry sum of 98 shows as 0.714.
  return *own_row_bulk(charge, bulk, name) * 100.0 / bulk->dry_sum;
}

void set_material_minor(Material& material, std::string_view name, double value) {
  for (auto& [pair_name, amount] : material.minor) {
    if (eq_ignore_ascii_case(pair_name, name)) {
      amount = value;
      return;
    }
  }
  material.minor.emplace_back(std::string(name), value);
}

std::optional<std::string> own_rows_warning(const Material& material, const Spec& spec) {
  double held = 0.0;
  for (const Extra& extra : spec.extra) held += material_minor(material, extra.name);
  const double other = material.comp[OTHER];
  // The margin absorbs rounding: 0.1 + 0.2 in doubles is slightly above 0.3 and would warn without
  // it.
  if (!(held > other + 1e-9)) return std::nullopt;
  return material.name + ": the minor-oxide rows hold " + fmt_fixed(held, 3) + " wt.%, more than its Other (" +
         fmt_fixed(other, 3) +
         "). Other must include them; raise Other, or the balance takes the rest of Other as zero.";
}

void remove_own_row(Spec& spec, Charge& charge, std::size_t index) {
  if (index >= spec.extra.size()) return;
  // The name is copied first, because the erase below destroys the entry or moves another into its
  // place.
  const std::string name = spec.extra[index].name;
  spec.extra.erase(spec.extra.begin() + static_cast<std::ptrdiff_t>(index));
  for (Material& material : charge.materials) {
    std::erase_if(material.minor, [&](const OxidePair& pair) { return eq_ignore_ascii_case(pair.first, name); });
  }
}

namespace {

bool has_own_row(const Spec& spec, std::string_view name) {
  return std::any_of(spec.extra.begin(), spec.extra.end(),
                     [&](const Extra& extra) { return eq_ignore_ascii_case(extra.name, name); });
}

}  // namespace

std::vector<std::string> own_row_candidates(const std::vector<PhaseEntry>& phases, const Spec& spec) {
  std::vector<std::string> names;
  for (const PhaseEntry& entry : phases) {
    for (const MinorMean& minor : entry.minor) {
      const bool seen = std::any_of(names.begin(), names.end(),
                                    [&](const std::string& name) { return eq_ignore_ascii_case(name, minor.name); });
      if (!seen && !has_own_row(spec, minor.name)) names.push_back(minor.name);
    }
  }
  return names;
}

std::optional<std::string> add_own_row(Spec& spec, std::string_view name) {
  if (!is_minor_analyte(name)) return std::string(name) + " already has a row among the fourteen components.";
  if (has_own_row(spec, name)) return std::nullopt;
  Extra extra;
  extra.name = std::string(name);
  extra.fit = true;
  extra.scale = 1.0;
  spec.extra.push_back(std::move(extra));
  return std::nullopt;
}

std::string material_label(const Material& material, std::size_t k) {
  // A name of blanks alone counts as missing, so for k = 2 it gives "material 2"; other names are
  // returned untrimmed.
  return trim(material.name).empty() ? "material " + std::to_string(k) : material.name;
}

std::string fill_from_paste(Material& material, const std::string& label, std::string& paste_text) {
  auto pasted = parse_pasted_composition(paste_text);
  if (!pasted) return pasted.error();
  // Only the components are replaced. The minor pairs stay, so a paste with a lower Other can
  // bring up own_rows_warning.
  material.comp = *pasted;
  paste_text.clear();
  return label + ": composition filled, total " + fmt_fixed(composition_total(*pasted), 2) +
         " wt.%. Check it in the table.";
}

}  // namespace quarvel
