#pragma once
// What every window probe does: keeps time, prints name=value lines (UTF-8) and answers
// message boxes in place of a person, printing each.

#include <cstdint>

#include "platform/text/Text.h"

namespace probe {

// Seconds on a steady clock.
double Now();

// Prints name "=" value, the value turned from code page 936 into UTF-8.
void PrintText(const char* name, const text::Text& value);

// Answers every message box from now on, printing it as "message_box=" title "|" text "|"
// button set: OK for a box with only OK, else OK when UPDATE_E2E_ANSWER is "ok" as the probe
// started, else Cancel.
void AnswerMessageBoxes();

}  // namespace probe
