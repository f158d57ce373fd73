#pragma once
#include <cstdint>

// Start button: resolves the chosen category's link and downloads the patch as "update.zip".
void OnStartButtonPressed(std::int32_t x, std::int32_t y);
