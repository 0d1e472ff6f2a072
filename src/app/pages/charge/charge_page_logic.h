#pragma once
// What the Charge page computes and changes, apart from its drawing: the
// whole-charge bulk shown beside the starting compositions, the rows of minor
// oxides that are balanced on their own, and the filling of a material from
// pasted text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/balance/project.h"

namespace quarvel {

// Materials with a column on the page: those the geometry uses, as far as the
// project lists them.
std::size_t shown_material_count(const Charge& charge);
// The name of the material in a layer (top layer 0), empty when the project
// lists no such material.
std::string layer_material_name(const Charge& charge, std::size_t layer);

// For Single the mass of the one layer is hidden; the page still shows it
// while it is not a positive finite number, because the bulk cannot be mixed
// from it and nothing else on the page could mend it.
bool single_mass_needs_entry(const Charge& charge);

// The bulk of this frame: mixed from the weighed layers (or the one material
// of a single charge); absent when the load fractions are left to the
// chemistry or the charge gives no bulk.
struct BulkView {
  Composition bulk{};
  std::vector<double> load_fractions;  // one per material of the geometry
  double dry_sum = 0.0;                // sum of the 12 dry components
  std::optional<Composition> dry;      // 12 dry components scaled to 100, volatiles 0
};
std::optional<BulkView> bulk_view(const Charge& charge);

// "{:.3}" of a value, or "-" when absent.
std::string value_cell(std::optional<double> value, int decimals = 3);

// The bulk and dry cells of a minor oxide with its own row: the load-weighted
// amount of the shown materials, and that amount on the dry basis.
std::optional<double> own_row_bulk(const Charge& charge, const std::optional<BulkView>& bulk, std::string_view name);
std::optional<double> own_row_dry(const Charge& charge, const std::optional<BulkView>& bulk, std::string_view name);

// Writes a typed amount of a minor oxide to the material's first pair of that
// name (ASCII case-insensitive), or appends a pair under `name`.
void set_material_minor(Material& material, std::string_view name, double value);

// The warning under the table when a material's own-row amounts exceed its
// Other; nothing otherwise.
std::optional<std::string> own_rows_warning(const Material& material, const Spec& spec);

// Removes own row `index` from the fit settings and that oxide's amounts from
// every material (shown or not); the phases keep their means.
void remove_own_row(Spec& spec, Charge& charge, std::size_t index);

// Minor analytes measured in the phases that have no row of their own yet,
// each name once (its first spelling), in phase order then entry order.
std::vector<std::string> own_row_candidates(const std::vector<PhaseEntry>& phases, const Spec& spec);

// Gives a minor oxide its own row. A component or iron name is refused with
// the returned status text; a name that has a row already is passed over.
std::optional<std::string> add_own_row(Spec& spec, std::string_view name);

// The label of material k (counted from 1) on its Fill button and in messages.
std::string material_label(const Material& material, std::size_t k);

// Reads the pasted text into the material's 14 components. Returns the status
// text: the reader's message (nothing changed) or the confirmation (the paste
// box is emptied).
std::string fill_from_paste(Material& material, const std::string& label, std::string& paste_text);

}  // namespace quarvel
