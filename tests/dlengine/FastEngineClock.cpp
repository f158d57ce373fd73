// The engine's clock runs at a fiftieth for the tests linked with this file: a "second" of its
// stall limit and of its pauses between retries lasts 20 ms. Set before main, while the process
// has one thread.

#include <cstdlib>

namespace {
[[maybe_unused]] const bool kEngineSecondIs20Ms = setenv("XLDL_TIME_UNIT_MS", "20", 1) == 0;
}  // namespace
