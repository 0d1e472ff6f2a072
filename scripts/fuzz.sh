#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the workbook readers and of the picture
# decoders with clang and runs them, outside CI:
#   bash scripts/fuzz.sh build                # builds into build-fuzz/
#   bash scripts/fuzz.sh run xls 600 [jobs]   # runs one fuzzer for 600 s
#   bash scripts/fuzz.sh all 600              # every fuzzer, one after another
# Fuzzers: xlsx, xlsb, ods, xls, picture (PNG, JPEG, TIFF and BMP decoders
# and the plain TIFF reader). Corpora grow in build-fuzz/corpus/<name>,
# crashes land in build-fuzz/crashes/<name>. Needs clang-14 and
# libclang-rt-14-dev (Debian) besides the project's packages.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${QUARVEL_FUZZ_DIR:-$root/build-fuzz}
cxx=${CXX_FUZZ:-clang++-14}
fuzzers=(xlsx xlsb ods xls picture)
workbook_fuzzers=(xlsx xlsb ods xls)
libs=$(pkg-config --cflags --libs libzip libxml-2.0 libgsf-1)
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -I"$root/src" -I"$root/tests")

build() {
  mkdir -p "$out/obj"
  local sources=("$root"/src/tables/*.cpp "$root/src/core/text.cpp" "$root/src/core/instruments/analysis_table.cpp")
  for f in "${workbook_fuzzers[@]}"; do
    # shellcheck disable=SC2086
    "$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined "$root/fuzz/${f}_fuzzer.cpp" "${sources[@]}" \
      $libs -o "$out/${f}_fuzzer"
  done
  # shellcheck disable=SC2086
  "$cxx" "${flags[@]}" "$root/fuzz/make_seeds.cpp" "$root/tests/support/workbook_writers.cpp" $libs -o "$out/make_seeds"
  "$out/make_seeds" "$out/seeds"
  for f in xlsx xlsm xlsb ods xls; do
    local target=$f
    [[ $f == xlsm ]] && target=xlsx
    mkdir -p "$out/seeds/$target"
    # The committed fixtures as raw files (zip formats also exercise the container).
    cp "$root/tests/data/tables/probe.$f" "$out/seeds/$target/probe-$f" 2>/dev/null || true
  done
  build_picture
}

# The picture fuzzer, and seeds of every kind of picture made by the test fixtures.
build_picture() {
  local picture_libs
  picture_libs=$(pkg-config --cflags --libs stb libpng libjpeg libtiff-4 zlib)
  local sources=("$root"/src/platform/image_decode.cpp "$root"/src/platform/read_*.cpp "$root"/src/platform/plain_tiff.cpp)
  # shellcheck disable=SC2086
  "$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined "$root/fuzz/picture_fuzzer.cpp" "${sources[@]}" \
    $picture_libs -o "$out/picture_fuzzer"
  # shellcheck disable=SC2086
  "$cxx" "${flags[@]}" "$root/fuzz/picture_seeds.cpp" $picture_libs -o "$out/picture_seeds"
  mkdir -p "$out/seeds/picture"
  "$out/picture_seeds" "$out/seeds/picture"
}

run() {
  local name=$1 seconds=${2:-600} jobs=${3:-1}
  [[ -x "$out/${name}_fuzzer" ]] || build
  mkdir -p "$out/corpus/$name" "$out/crashes/$name"
  local parallel=()
  # Parallel jobs log to fuzz-N.log in the current folder: keep them apart.
  ((jobs > 1)) && parallel=(-jobs="$jobs" -workers="$jobs") && cd "$out/crashes/$name"
  # Whole malloc stacks, so the suppression can see the library that leaked.
  ASAN_OPTIONS=fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp "$out/${name}_fuzzer" "$out/corpus/$name" "$out/seeds/$name" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 -timeout=20 "${parallel[@]}" \
    -artifact_prefix="$out/crashes/$name/" -print_final_stats=1
}

case ${1:-} in
  build) build ;;
  run) run "${2:?fuzzer name}" "${3:-600}" "${4:-1}" ;;
  all) for f in "${fuzzers[@]}"; do run "$f" "${2:-600}"; done ;;
  *) sed -n '2,9p' "$0"; exit 2 ;;
esac
