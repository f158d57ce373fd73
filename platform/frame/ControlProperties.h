#pragma once
// Property access on one loaded control or window, shared by the loader and the program's
// property calls.

#include <cstdint>

#include "platform/frame/FrameRuntime.h"
#include "platform/text/PropertyValue.h"

namespace frame::detail {

void WriteControlProperty(LoadedControl& control, std::int32_t index,
                          const text::PropertyValue& value);
text::PropertyValue ReadControlProperty(const LoadedControl& control, std::int32_t index);
void WriteWindowProperty(LoadedWindow& window, std::int32_t index,
                         const text::PropertyValue& value);
text::PropertyValue ReadWindowProperty(const LoadedWindow& window, std::int32_t index);

}  // namespace frame::detail
