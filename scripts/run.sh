#!/usr/bin/env bash
# Sets up the machine, builds the program and starts it with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" >&2
if (($# == 0)); then
  # The window is not built yet: print the report of the bundled example project.
  set -- run "$root/data/examples/synthetic-example.quarvel" --mc
fi
exec "$root/build/quarvel" "$@"
