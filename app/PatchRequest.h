#pragma once
#include <cstdint>

// Start button: resolves the chosen category's link and downloads the patch as "update.zip".
// A press that comes while an earlier one is still resolving its link does nothing.
void OnStartButtonPressed(std::int32_t x, std::int32_t y);
