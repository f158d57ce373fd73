/*
 * Keeps one table of control kinds, built on first use and searched linearly. Each row gives a
 * kind's type code, its factory and its named-property indices. The loader reads these through
 * FindControlType, and the property code through NamedPropertyIndex.
 */
#include "platform/frame/ControlTypes.h"

#include "platform/kit/ButtonEx.h"
#include "platform/kit/ComboboxEx.h"
#include "platform/kit/KitIndices.h"
#include "platform/kit/LabelEx.h"
#include "platform/kit/ProgressbarEx.h"
#include "platform/kit/WindowEx.h"

namespace frame::detail {
namespace {

// A library's base fills the upper 16 bits and the ordinal the lower, e.g. ButtonEx is 0x00020000
// | 2 = 0x00020002.
constexpr std::uint32_t kFrameTypeBase = 0x00010000;
constexpr std::uint32_t kKitTypeBase = 0x00020000;

// One instantiation per kit control gives the plain function pointer stored in its row.
template <typename Control>
kit::ControlWidget* Make(QWidget* parent) {
  return new Control(parent);
}

const std::vector<ControlType>& Types() {
  // As a function-local static, the table is initialised once, safely across threads.
  static const std::vector<ControlType> types = {
      {ControlKind::WindowEx, kKitTypeBase | 1, &Make<kit::WindowEx>, {}},
      {ControlKind::ButtonEx,
       kKitTypeBase | 2,
       &Make<kit::ButtonEx>,
       {{Property::ButtonDisabled, kit::kButtonDisabled},
        {Property::KitVisible, kit::kButtonKitVisible}}},
      {ControlKind::LabelEx,
       kKitTypeBase | 3,
       &Make<kit::LabelEx>,
       {{Property::Caption, kit::kLabelCaption},
        {Property::KitVisible, kit::kLabelKitVisible},
        {Property::FontName, kit::kLabelFontName}}},
      {ControlKind::ProgressbarEx,
       kKitTypeBase | 4,
       &Make<kit::ProgressbarEx>,
       {{Property::BarPosition, kit::kBarPosition},
        {Property::Maximum, kit::kBarMaximum},
        {Property::KitVisible, kit::kBarKitVisible}}},
      {ControlKind::ComboboxEx,
       kKitTypeBase | 5,
       &Make<kit::ComboboxEx>,
       {{Property::BoxText, kit::kBoxText},
        {Property::InputMode, kit::kBoxInputMode},
        {Property::KitVisible, kit::kBoxKitVisible},
        {Property::FontName, kit::kBoxFontName}}},
      {ControlKind::Timer,
       kFrameTypeBase | 1,
       nullptr,
       {{Property::TimerPeriod, kTimerPropertyPeriod}}},
  };
  return types;
}

}  // namespace

// When kinds repeat, the first row wins; the pointer stays valid for the program's lifetime.
const ControlType* FindControlType(ControlKind kind) {
  for (const ControlType& type : Types()) {
    if (type.kind == kind) return &type;
  }
  return nullptr;
}

// Answers -1 both for a kind without a row and for a property the kind does not list, e.g. LabelEx
// with BarPosition.
std::int32_t NamedPropertyIndex(ControlKind kind, Property property) {
  const ControlType* type = FindControlType(kind);
  if (!type) return -1;
  for (const NamedIndex& named : type->named) {
    if (named.property == property) return named.index;
  }
  return -1;
}

}  // namespace frame::detail
