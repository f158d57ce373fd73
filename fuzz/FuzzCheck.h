#pragma once
// The fuzz targets' check of a property: a failed one is reported and ends the run as a crash,
// which libFuzzer keeps as a finding and the corpus replay reports as a failed test.

#include <cstdio>
#include <cstdlib>

inline void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}
