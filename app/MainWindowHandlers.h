#pragma once
#include <cstdint>

// Handlers of the main window's events. None returns a value to the event.
void OnMainWindowReady();
void OnCloseButtonPressed(std::int32_t x, std::int32_t y);
void OnMinimiseButtonPressed(std::int32_t x, std::int32_t y);
void OnCategoryBoxPointerEntered(std::int32_t x, std::int32_t y);
