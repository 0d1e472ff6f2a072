#include "core/balance/composition.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/text.h"

namespace quarvel {

namespace {

// Iron reported as Fe2O3 is converted to its FeO equivalent.
constexpr double FE2O3_TO_FEO = 0.89981;

struct IronName {
  std::string_view lower;
  double factor;
};

constexpr std::array<IronName, 7> IRON_NAMES = {{
    {"feo", 1.0},
    {"feot", 1.0},
    {"feo*", 1.0},
    {"feo(t)", 1.0},
    {"fe2o3", FE2O3_TO_FEO},
    {"fe2o3t", FE2O3_TO_FEO},
    {"fe2o3(t)", FE2O3_TO_FEO},
}};

// The FeO factor of an iron name (already trimmed), or nothing.
std::optional<double> iron_factor(std::string_view trimmed) {
  for (const IronName& iron : IRON_NAMES) {
    if (eq_ignore_ascii_case(trimmed, iron.lower)) return iron.factor;
  }
  return std::nullopt;
}

// No iron or component name is longer.
constexpr std::size_t LONGEST_NAME = 8;

// A name of up to 8 bytes as one number, its bytes folded to ASCII lower
// case; with its length it tells the names apart.
constexpr std::uint64_t packed_lower(std::string_view name) {
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < name.size(); ++i)
    packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(ascii_lower(name[i]))) << (8 * i);
  return packed;
}

struct PackedName {
  std::uint64_t packed;
  std::size_t size;
};
constexpr PackedName packed(std::string_view name) { return {packed_lower(name), name.size()}; }

constexpr std::array<PackedName, 7> PACKED_IRON = {packed("feo"),    packed("feot"),   packed("feo*"),
                                                  packed("feo(t)"), packed("fe2o3"),  packed("fe2o3t"),
                                                  packed("fe2o3(t)")};
constexpr std::array<PackedName, N_COMPONENTS> PACKED_COMPONENTS = [] {
  std::array<PackedName, N_COMPONENTS> names{};
  for (std::size_t i = 0; i < N_COMPONENTS; ++i) names[i] = packed(COMPONENTS[i]);
  return names;
}();

// Where a value of this (trimmed) name goes: the same rule as iron_factor and
// then component_index, with the names compared as numbers; spot_composition
// runs for every analysis on every frame of the Analyses page.
OxideFold fold_of(std::string_view trimmed) {
  if (trimmed.size() > LONGEST_NAME) return {OTHER, std::nullopt};
  const PackedName name = packed(trimmed);
  for (std::size_t i = 0; i < PACKED_IRON.size(); ++i)
    if (PACKED_IRON[i].size == name.size && PACKED_IRON[i].packed == name.packed) return {FEOT, IRON_NAMES[i].factor};
  for (std::size_t i = 0; i < N_COMPONENTS; ++i)
    if (PACKED_COMPONENTS[i].size == name.size && PACKED_COMPONENTS[i].packed == name.packed) return {i, std::nullopt};
  return {OTHER, std::nullopt};
}

// Names as instruments write them need no trimming; others go through the
// Unicode white-space trim.
std::string_view trimmed_name(std::string_view name) {
  const auto plain = [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x7F; };
  if (!name.empty() && plain(name.front()) && plain(name.back())) return name;
  return trim(name);
}

}  // namespace

std::optional<std::size_t> component_index(std::string_view name) {
  for (std::size_t i = 0; i < N_COMPONENTS; ++i) {
    if (eq_ignore_ascii_case(name, COMPONENTS[i])) return i;
  }
  return std::nullopt;
}

bool is_iron_name(std::string_view name) { return iron_factor(trim(name)).has_value(); }

Composition spot_composition(const Spot& spot) { return composition_from_pairs(spot.oxides); }

std::string spot_id(const Spot& spot) { return spot.sample + "/" + std::to_string(spot.no); }

OxideFold oxide_fold(std::string_view name) { return fold_of(trimmed_name(name)); }

void fold_value(Composition& c, const OxideFold& fold, double value) {
  if (!std::isfinite(value)) return;
  if (fold.iron) {
    c[FEOT] += value * *fold.iron;  // x 1.0 is exact for the FeO names
    return;
  }
  c[fold.component] += value;
}

Composition CompositionFolder::operator()(const Spot& spot) {
  const auto& oxides = spot.oxides;
  // Byte by byte in place, in a local flag (a member would be stored again
  // after every byte read): the names are a few letters long.
  bool changed = oxides.size() != names_.size();
  for (std::size_t k = 0; k < oxides.size() && !changed; ++k) {
    const std::string& a = oxides[k].first;
    const std::string& b = names_[k];
    const std::size_t size = a.size();
    changed = size != b.size();
    const char* pa = a.data();
    const char* pb = b.data();
    for (std::size_t i = 0; i < size && !changed; ++i) changed = pa[i] != pb[i];
  }
  names_changed_ = changed;
  if (changed) {
    names_.clear();
    folds_.clear();
    for (const auto& [name, value] : oxides) {
      names_.push_back(name);
      folds_.push_back(oxide_fold(name));
    }
  }
  Composition c{};
  for (std::size_t k = 0; k < oxides.size(); ++k) fold_value(c, folds_[k], oxides[k].second);
  return c;
}

Composition composition_from_pairs(const std::vector<OxidePair>& pairs) {
  Composition c{};
  for (const auto& [name, value] : pairs) fold_value(c, oxide_fold(name), value);
  return c;
}

std::optional<double> mg_number(const Composition& c) {
  const double m = c[6] / 40.304;
  const double f = c[4] / 71.844;
  if (!(m + f > 0.0)) return std::nullopt;
  return 100.0 * m / (m + f);
}

double composition_total(const Composition& c) {
  double sum = 0.0;
  for (std::size_t i = 0; i < N_COMPONENTS; ++i) sum += c[i];
  return sum;
}

double dry_total(const Composition& c) {
  double sum = 0.0;
  for (std::size_t i = 0; i < N_DRY; ++i) sum += c[i];
  return sum;
}

std::optional<Composition> dry_composition(const Composition& c) {
  const double total = dry_total(c);
  if (!(total > 0.0)) return std::nullopt;
  return dry_composition_of_total(c, total);
}

std::optional<Composition> composition_sd(const std::vector<Composition>& comps) {
  if (comps.size() < 2) return std::nullopt;
  const double n = static_cast<double>(comps.size());
  Composition sd{};
  for (std::size_t i = 0; i < N_COMPONENTS; ++i) {
    double mean = 0.0;
    for (const Composition& c : comps) mean += c[i] / n;
    double variance = 0.0;
    for (const Composition& c : comps) {
      const double d = c[i] - mean;
      variance += d * d / (n - 1.0);
    }
    sd[i] = std::sqrt(variance);
  }
  return sd;
}

bool is_minor_analyte(std::string_view name) {
  const std::string_view trimmed = trim(name);
  return !iron_factor(trimmed) && !component_index(trimmed);
}

std::vector<MinorMean> collect_minor_analytes(const std::vector<std::vector<OxidePair>>& analyses) {
  struct Group {
    std::string name;
    std::vector<double> values;
  };
  std::vector<Group> groups;
  for (const std::vector<OxidePair>& pairs : analyses) {
    for (const auto& [name, value] : pairs) {
      if (!std::isfinite(value) || !is_minor_analyte(name)) continue;
      const std::string_view trimmed = trim(name);
      Group* group = nullptr;
      for (Group& g : groups) {
        if (eq_ignore_ascii_case(g.name, trimmed)) {
          group = &g;
          break;
        }
      }
      if (!group) group = &groups.emplace_back(Group{std::string(trimmed), {}});
      group->values.push_back(value);
    }
  }

  std::vector<MinorMean> result;
  result.reserve(groups.size());
  for (const Group& g : groups) {
    const std::size_t n = g.values.size();
    double sum = 0.0;
    for (double v : g.values) sum += v;
    MinorMean m;
    m.name = g.name;
    m.mean = sum / static_cast<double>(n);
    m.n = n;
    if (n >= 2) {
      double squares = 0.0;
      for (double v : g.values) {
        const double d = v - m.mean;
        squares += d * d;
      }
      m.sd = std::sqrt(squares / static_cast<double>(n - 1));
    }
    result.push_back(std::move(m));
  }
  return result;
}

}  // namespace quarvel
