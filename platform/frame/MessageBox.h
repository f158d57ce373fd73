#pragma once
// The frame's message box: modal for the whole program, without an owner window. While it
// waits the windows take no input, but timer ticks keep running their handlers.

#include <cstdint>

#include "platform/text/Text.h"

namespace frame {

// Button sets.
constexpr std::int32_t kButtonsOk = 0;
constexpr std::int32_t kButtonsOkCancel = 1;

// Answers.
constexpr std::int32_t kAnswerOk = 0;
constexpr std::int32_t kAnswerCancel = 1;

std::int32_t MessageBox(const text::Text& text, std::int32_t buttons, const text::Text& title);

}  // namespace frame
