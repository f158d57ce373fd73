#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a while:
#   fuzz/run.sh [seconds per target, default 60]
# clang knows no code page 936 execution character set, so narrow literals are UTF-8 in this
# build; that changes no memory behaviour. New inputs go into build/fuzz/corpus-*, failing
# ones are left as crash-* files there: keep those as corpus files of the target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DUPDATER_FUZZ=ON >/dev/null
cmake --build "$dir" -j4 --target archive_fuzzer header_fuzzer regex_fuzzer
run() {
  local name=$1 seeds=$2
  shift 2
  mkdir -p "$dir/corpus-$name"
  (cd "$dir" && "./fuzz/${name}_fuzzer" -max_total_time="$seconds" "$@" "corpus-$name" \
    "$OLDPWD/$seeds")
}
run archive fuzz/archive/corpus -max_len=65536
run header fuzz/web/corpus-header -max_len=512
run regex fuzz/web/corpus-regex -max_len=1024 -timeout=10
