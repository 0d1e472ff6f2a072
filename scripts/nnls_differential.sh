#!/usr/bin/env bash
# The long run of the solver's differential test: the fast path and the pruned
# search (which passes over the subsets the rank of the rows proves singular)
# against the exhaustive search on about 1.3 million random and constructed
# problems (17 families, four of them with fewer rows than unknowns, with and
# without closure, with identical and zero columns; 0 to 16 unknowns), every
# answer compared bit for bit, the fast path's also when it is first offered a
# support (the right one, near ones, arbitrary ones). Takes hours on one core; the test suite runs a
# few thousand of these problems.
#   bash scripts/nnls_differential.sh [problems per family, default 77000] [seed]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" >&2
QUARVEL_NNLS_PROBLEMS=${1:-77000} QUARVEL_NNLS_SEED=${2:-20261217} exec "$root/build/tests/test_core" \
  --gtest_filter='SolveNonnegativeDifferential.*'
