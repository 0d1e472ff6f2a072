#!/usr/bin/env bash
# The long run of the solver's differential test: the fast path against the
# exhaustive search on about a million random and constructed problems (13
# families, 0 to 16 unknowns), every answer compared bit for bit. Takes hours
# on one core; the test suite runs a few thousand of these problems.
#   bash scripts/nnls_differential.sh [problems per family, default 77000] [seed]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" >&2
QUARVEL_NNLS_PROBLEMS=${1:-77000} QUARVEL_NNLS_SEED=${2:-20261217} exec "$root/build/tests/test_core" \
  --gtest_filter='SolveNonnegativeDifferential.*'
