#pragma once
#include <cstdint>

#include "platform/text/Text.h"

namespace text {

// One property value as the frame and the kit pass it: numbers, switches (0 or 1) and
// display states use `number`, captions and titles use `text`.
struct PropertyValue {
  std::int64_t number = 0;
  Text text;
};

}  // namespace text
