#pragma once
// Property and event numbers of the kit's control types. Properties 0-7 are the frame's
// common ones; each type's own begin at 8.

#include <cstdint>

namespace kit {

// ButtonEx
constexpr std::int32_t kButtonDisabled = 8;
constexpr std::int32_t kButtonKitVisible = 9;
constexpr std::int32_t kButtonLeftButtonDown = 1;  // event: x, y of the press

// LabelEx
constexpr std::int32_t kLabelCaption = 8;
constexpr std::int32_t kLabelKitVisible = 9;
constexpr std::int32_t kLabelFontName = 10;
constexpr std::int32_t kLabelFontSize = 11;    // pixels
constexpr std::int32_t kLabelTextColour = 12;  // 0xRRGGBB
constexpr std::int32_t kLabelBold = 13;
constexpr std::int32_t kLabelAlignment = 14;
constexpr std::int64_t kAlignLeft = 0;        // left, middle of the height
constexpr std::int64_t kAlignCentre = 1;      // centre, middle of the height
constexpr std::int64_t kAlignLeftBottom = 2;  // left, on the bottom edge

// ProgressbarEx
constexpr std::int32_t kBarPosition = 8;
constexpr std::int32_t kBarMaximum = 9;
constexpr std::int32_t kBarKitVisible = 10;

// ComboboxEx
constexpr std::int32_t kBoxText = 8;
constexpr std::int32_t kBoxInputMode = 9;
constexpr std::int32_t kBoxKitVisible = 10;
constexpr std::int32_t kBoxFontName = 11;
constexpr std::int32_t kBoxPointerEntered = 1;  // event: x, y of the pointer

}  // namespace kit
