#!/usr/bin/env bash
# Sets up the machine (packages), builds the test configuration with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUARVEL_TEST_BUILD_DIR:-$root/build-test}
QUARVEL_BUILD_TYPE=RelWithDebInfo QUARVEL_BUILD_DIR="$build_dir" \
  QUARVEL_CMAKE_ARGS="-DQUARVEL_SANITIZE=ON -DQUARVEL_BUILD_BENCH=ON" \
  "$root/scripts/setup.sh"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build_dir"
ctest --output-on-failure -j "$(nproc)" --timeout 600
