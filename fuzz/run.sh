#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a while:
#   fuzz/run.sh [seconds per target, default 60] [target ...]
# Without targets it runs them all. FUZZ_PARALLEL (default 1) targets run at a time, one job
# each; each one's output goes to build/fuzz/<target>.log. FUZZ_OPTIONS are added to every
# target's options ("-fork=1 -ignore_crashes=1" keeps a target going past a failing input).
# clang knows no code page 936 execution character set, so narrow literals are UTF-8 in this
# build; that changes no memory behaviour. New inputs go into build/fuzz/corpus-*, failing ones
# are left as crash-* files in build/fuzz, and the run fails: keep those as corpus files of the
# target once the fault is mended. What a run found is added to the kept corpus small, only
# inputs that reach code the corpus does not yet reach:
#   build/fuzz/fuzz/<target>_fuzzer -merge=1 -use_counters=0 <kept corpus> build/fuzz/corpus-<target>
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup
seconds=${1:-60}
shift || true
parallel=${FUZZ_PARALLEL:-1}
dir=build/fuzz

# Each target: its seed corpus and its options.
declare -A seeds=(
  [archive]=fuzz/archive/corpus
  [header]=fuzz/web/corpus-header
  [regex]=fuzz/web/corpus-regex
  [head]=fuzz/curl/corpus-head
  [proxy]=fuzz/curl/corpus-proxy
  [answer]=fuzz/engine/corpus-answer
  [crackurl]=fuzz/win32/corpus-crackurl
  [textbetween]=fuzz/text/corpus-textbetween
  [batchline]=fuzz/cmd/corpus-batchline
)
declare -A options=(
  [archive]="-max_len=65536"
  [header]="-max_len=512"
  [regex]="-max_len=1024 -timeout=10"
  [head]="-max_len=4096"
  [proxy]="-max_len=512"
  [answer]="-max_len=1024"
  [crackurl]="-max_len=1024"
  [textbetween]="-max_len=2048"
  [batchline]="-max_len=4096"
)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(archive header regex head proxy answer crackurl textbetween batchline)
fi

for name in "${targets[@]}"; do
  [ -n "${seeds[$name]:-}" ] || { echo "no fuzz target $name" >&2; exit 1; }
done

CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DUPDATER_FUZZ=ON >/dev/null
cmake --build "$dir" -j4 --target "${targets[@]/%/_fuzzer}"

# Fuzzes one target; fails when the target ended with a failure or left a failing input.
run() {
  local name=$1 stamp="$dir/.started-$name" status=0 found
  mkdir -p "$dir/corpus-$name"
  touch "$stamp"
  # shellcheck disable=SC2086
  (cd "$dir" && "./fuzz/${name}_fuzzer" -max_total_time="$seconds" ${options[$name]} \
    ${FUZZ_OPTIONS:-} -artifact_prefix="crash-$name-" "corpus-$name" "$OLDPWD/${seeds[$name]}" \
    >"$name.log" 2>&1) || status=$?
  tail -n 1 "$dir/$name.log"
  # "-ignore_crashes=1" goes on past a failing input and ends well: its file tells.
  found=$(find "$dir" -maxdepth 1 -name "crash-$name-*" -newer "$stamp")
  rm -f "$stamp"
  if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    echo "$name: found failing inputs ($dir/crash-$name-*), see $dir/$name.log"
    return 1
  fi
}
running=0
failed=0
for name in "${targets[@]}"; do
  run "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [ "$failed" -ne 0 ]; then
  echo "fuzzing found failing inputs" >&2
  exit 1
fi
