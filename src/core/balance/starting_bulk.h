#pragma once
// The whole-charge composition mixed from the weighed layers, and the checks and
// basis conversion of single starting materials that the load-fraction solve
// shares.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/balance/composition.h"
#include "core/balance/project.h"
#include "base/result.h"

namespace quarvel {

struct StartingBulk {
  // Whole-charge composition in wt.%, volatiles included.
  Composition bulk{};
  // Mass fraction of each material the geometry uses, in material order; sums to 1.
  std::vector<double> load_fractions;
};

// Mixes the bulk from the layer masses; a message when the masses or a loaded
// material's composition cannot give one.
Result<StartingBulk> starting_bulk(const Charge& charge);

// The steps of starting_bulk without its messages, on compositions and masses
// given apart (the Monte Carlo draws perturb them, and allocate nothing):
// `compositions` holds the first material_count(geometry) materials of a list
// of `listed` materials. On Mixed, `bulk` and `fractions` (per material) are
// starting_bulk's, bit for bit; on ImplausibleMaterial, `failed` names the
// material.
enum class MixOutcome { Mixed, TooFewMaterials, BadMasses, ImplausibleMaterial, NothingLoaded };
struct LayerMix {
  Composition bulk{};
  std::array<double, 3> fractions{};
  std::size_t failed = 0;
};
MixOutcome mix_layers(Geometry geometry, std::size_t listed, const Composition* compositions,
                      const std::array<double, 3>& masses, LayerMix& mix);

// Nothing when the material's total is plausible, otherwise the message.
std::optional<std::string> check_material_composition(const Material& material);

// The material's content of a minor oxide with its own row (first pair whose name
// matches ASCII case-insensitively), 0 when it has none.
double material_minor(const Material& material, std::string_view name);

// The material's composition on the dry basis (12 dry components summing to 100,
// volatiles 0) or as entered.
Result<Composition> material_on_basis(const Material& material, bool dry);

// A charge edited by hand can list fewer materials than its geometry uses; this
// gives the message for that case, nothing when the list is long enough.
std::optional<std::string> check_material_list(const Charge& charge);

}  // namespace quarvel
