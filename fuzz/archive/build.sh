#!/usr/bin/env bash
# Builds the archive extraction fuzzer with clang and libFuzzer (not part of the normal build):
#   fuzz/archive/build.sh [output]   then   ./archive_fuzzer -max_len=65536 fuzz/archive/corpus
# Inputs are written into a temporary directory of their own under /tmp.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$root/build-fuzz/archive_fuzzer}"
mkdir -p "$(dirname "$out")"
sources=(
  "$root"/fuzz/archive/ExtractFuzzer.cpp
  "$root"/archive/*.cpp
  "$root"/platform/win32/{GlobalMemory,Lstr,Files,Directories,FileTime,CodePage,SystemPath,FileAttributes}.cpp
)
# The sources compiled here hold ASCII texts only, so clang's UTF-8 narrow texts are the same.
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I"$root" \
  $(pkg-config --cflags minizip) "${sources[@]}" $(pkg-config --libs minizip) -lz -o "$out"
echo "built $out"
