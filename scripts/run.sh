#!/usr/bin/env bash
# Sets up the machine, builds the program and starts it with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" >&2
exec "$root/build/quarvel" "$@"
