#pragma once
#include <array>

#include "platform/frame/WindowDescription.h"

// The main window with its thirteen controls and the handlers bound to their events.
frame::WindowDescription MainWindowDescription();

// The six category labels in the order the category box lists them.
extern const std::array<const char*, 6> kCategoryLabels;
