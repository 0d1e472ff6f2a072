#pragma once
// Large test projects for the benchmarks and the whole-process timings: an
// experiment with 1 to 16 crystallised phases (melt first, then common rock-
// forming and accessory minerals), each with scattered analyses, their SDs and
// minor oxides, and a bulk mixed from them that lost some iron. Seven minor-
// oxide rows are fitted beside the eleven dry oxides, so that even sixteen
// phases leave the dry fit with more equations than unknowns. The sandwich
// variant loads three starting materials whose masses were not weighed, so the
// load fractions are solved from the chemistry (at most 13 phases then).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/balance/project.h"

namespace quarvel::bench {

inline constexpr std::size_t MAX_GENERATED_PHASES = 16;
inline constexpr std::size_t MAX_SANDWICH_PHASES = 13;

struct GeneratedProjectOptions {
  std::size_t phases = 6;
  // Three materials, loads unknown: the fractions are solved from chemistry.
  bool sandwich = false;
  std::uint64_t seed = 1;
  std::uint64_t draws = 2000;
};

// The same options always give the same project.
Project generated_project(const GeneratedProjectOptions& options);

// The weighted least-squares problem of the dry fit of a generated project with
// a single starting material: one row per fitted oxide and minor-oxide row, one
// column per phase. This is what the solver sees once per draw.
struct FitProblem {
  std::vector<std::vector<double>> rows;
  std::vector<double> target;
  std::size_t unknowns = 0;
};
FitProblem dry_fit_problem(const Project& project);

}  // namespace quarvel::bench
