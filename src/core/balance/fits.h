#pragma once
// One least-squares mass balance: non-negative phase yields that reproduce the
// starting bulk on the fitted components, with iron left out except in the
// closed comparator, so the iron the phases miss is an independent result.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/balance/composition.h"
#include "core/balance/project.h"
#include "base/result.h"

namespace quarvel {

inline constexpr std::string_view STATUS_SOLVED = "Solved; inspect fit";
inline constexpr std::string_view STATUS_NOT_RESOLVED = "Phases not resolved";
inline constexpr std::string_view STATUS_TOO_FEW_OXIDES = "Too few oxides";

// The fit of one minor-oxide row of its own.
struct MinorRowFit {
  std::string name;
  double target = 0.0;
  double calculated = 0.0;
  double difference = 0.0;
  bool fitted = false;
};

// A fit that could be made (whatever its status).
struct FitRecord {
  FitKind kind = FitKind::Wet;
  bool dry_basis = false;
  std::string status;
  // Active phases as indices into the phase list given to the fit, ascending.
  std::vector<std::size_t> phase_indices;
  std::vector<std::string> names;
  std::vector<double> yields;
  // Yields over their sum (fractions); all 0 when the sum is not above 0.
  std::vector<double> modes;
  // Each active phase on the fit's basis (never subset-normalised).
  std::vector<Composition> compositions;
  std::vector<MinorRowFit> minor_rows;
  // The starting bulk on the fit's basis.
  Composition target{};
  Composition calculated{};
  // calculated - target; for FeOT this is minus the Fe deficit.
  Composition difference{};
  std::array<bool, N_COMPONENTS> fitted{};
  double weighted_ss = 0.0;
  double rmse = 0.0;
  std::size_t n_fitted = 0;
  double sum_of_yields = 0.0;
  double gram_det = 0.0;
  // g FeO equivalent per 100 g of starting material.
  double fe_deficit = 0.0;
  // Per cent of the loaded FeOT; absent when the bulk holds no iron.
  std::optional<double> fe_deficit_pct;
  // g Fe per 100 g.
  double fe_deficit_fe = 0.0;
  std::vector<std::string> notes;
};

// A fit record, or the sentence saying why the fit could not be made.
using FitResult = Result<FitRecord>;

// True when a fit of this kind runs on the dry basis.
bool fit_is_dry(FitKind kind, bool selected_dry);

// Runs one fit. `phases` are all phases of the project in project order (the
// inactive ones are skipped); `spec.extra` rows carry their filled bulk and
// phase values.
FitResult fit_balance(const Composition& bulk, const std::vector<Phase>& phases, const Spec& spec, FitKind kind);

// Buffers of a fit kept from one fit to the next, for callers that fit many
// perturbed copies of one project (the Monte Carlo draws give each worker
// one): once they have grown to the size of the problem, a fit allocates
// nothing where the solver's fast path answers.
class FitWorkspace {
 public:
  FitWorkspace();
  ~FitWorkspace();
  FitWorkspace(FitWorkspace&&) noexcept;
  FitWorkspace& operator=(FitWorkspace&&) noexcept;

  // Of the last fit_yields that succeeded, the numbers of the fit record: the
  // yields and modes of the active phases in fit order, their sum, and the Fe
  // deficit in per cent of the loaded FeOT (absent when the bulk holds no iron).
  const std::vector<double>& yields() const;
  const std::vector<double>& modes() const;
  double sum_of_yields() const;
  std::optional<double> fe_deficit_pct() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
  friend bool fit_yields(const Composition& bulk, const std::vector<Phase>& phases, const Spec& spec, FitKind kind,
                         FitWorkspace& workspace);
  friend FitResult fit_balance(const Composition& bulk, const std::vector<Phase>& phases, const Spec& spec,
                               FitKind kind);
};

// The fit of fit_balance, bit for bit, as far as the numbers above: false
// where fit_balance gives a message instead of a record.
bool fit_yields(const Composition& bulk, const std::vector<Phase>& phases, const Spec& spec, FitKind kind,
                FitWorkspace& workspace);

}  // namespace quarvel
