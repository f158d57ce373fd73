#!/usr/bin/env bash
# Builds the two web fuzz targets with clang's libFuzzer and runs each for a while:
#   fuzz/web/run.sh [seconds per target, default 60]
# Not part of the build or the tests. clang has no code page 936 execution character set,
# so the sources' narrow literals are UTF-8 here; that changes no memory behaviour.
# Inputs that fail are left as crash-* files in build-fuzz; keep them as test cases.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
out=build-fuzz
mkdir -p "$out/corpus-header" "$out/corpus-regex"

common=(
  web/WideText.cpp web/MarkerText.cpp web/HeaderText.cpp web/TextList.cpp web/CookieMerge.cpp
  web/ComInitialize.cpp web/RegexMatcher.cpp
  platform/win32/Com.cpp platform/win32/Variant.cpp platform/win32/RegExpObject.cpp
  platform/win32/StreamObject.cpp platform/win32/CodePage.cpp
  platform/frame/Text.cpp platform/frame/TextBetween.cpp
)
flags=(-std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

clang++ "${flags[@]}" fuzz/web/HeaderCookieFuzzer.cpp "${common[@]}" -o "$out/header_fuzzer" \
  $(pkg-config --libs libpcre2-16)
clang++ "${flags[@]}" fuzz/web/RegexFuzzer.cpp "${common[@]}" -o "$out/regex_fuzzer" \
  $(pkg-config --libs libpcre2-16)

cd "$out"
./header_fuzzer -max_total_time="$seconds" -max_len=512 corpus-header
./regex_fuzzer -max_total_time="$seconds" -max_len=1024 -timeout=10 corpus-regex
