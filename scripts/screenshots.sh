#!/usr/bin/env bash
# Regenerates the pictures of the user manual with the program itself: each
# scripted state of the window is drawn under a virtual X server and saved as
# a PNG. Without arguments it builds the program (scripts/setup.sh) and
# writes data/manual/img/; rebuild afterwards to carry the new pictures.
#
#   bash scripts/screenshots.sh [--program PATH] [OUT_DIR] [--dark] [--empty] [--all] [NAME...]
#
# --program uses an already built quarvel-screenshots; the other options are
# passed on to it (--dark: dark theme, --empty: also the empty start page,
# --all: also the states kept for checking pages by eye, NAME: only those).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=""
out="$root/data/manual/img"
options=()
while (($#)); do
  case "$1" in
    --program) program=$2; shift 2 ;;
    --*) options+=("$1"); shift ;;
    *)
      if [[ ${out_given:-} ]]; then options+=("$1"); else out=$1; out_given=1; fi
      shift ;;
  esac
done
if [[ -z "$program" ]]; then
  "$root/scripts/setup.sh" >&2
  program="$root/build/quarvel-screenshots"
fi
mkdir -p "$out"
# Mesa's software renderer draws the same pixels on every machine. The X
# server and Mesa keep memory until exit that a sanitizer build must not
# count as the program's leak.
export LIBGL_ALWAYS_SOFTWARE=1
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
# Other virtual servers may be starting at the same moment (tests run in
# parallel): the search for a free display starts at a random number.
exec xvfb-run -a -n $((200 + RANDOM % 700)) -s "-screen 0 1400x900x24" "$program" "$out" "${options[@]}"
