#pragma once
// The text layer's number conversions. Every step runs in double precision.

#include <cstdint>
#include <string_view>

#include "platform/text/Text.h"

namespace text {

// Cut toward zero to 64 bits, the low 32 bits kept; infinite or undefined gives 0.
std::int32_t ToInt(double value);

// Plain decimal with a leading "-" for a negative value.
Text IntText(std::int64_t value);

// Half away from zero at n decimals, with a 1e-12 nudge against representation error.
double RoundTo(double value, int decimals);

// As printf's "%.13g".
Text DecimalText(double value);

// RoundTo n decimals, then padded with zeros to exactly n decimals.
Text FixedText(double value, int decimals);

// Full-width row characters mapped to ASCII, then a leading number read as far as it goes;
// 0 when the text does not begin with one.
double TextToNumber(std::string_view text);

// a counts as at least b when a - b >= -1e-7.
bool AtLeast(double a, double b);

}  // namespace text
