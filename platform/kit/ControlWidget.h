#pragma once
// The base of the kit's controls: properties by index, the kit's own visibility beside the
// common one, skin pictures, and events handed to one sink.

#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/text/PropertyValue.h"

namespace kit {

using EventSink =
    std::function<void(std::int32_t eventIndex, std::int32_t first, std::int32_t second)>;

class ControlWidget : public QWidget {
 public:
  explicit ControlWidget(QWidget* parent);

  // The type's own properties (8 onward); false for an index the type does not have.
  virtual bool SetProperty(std::int32_t index, const text::PropertyValue& value) = 0;
  virtual bool GetProperty(std::int32_t index, text::PropertyValue& value) const = 0;
  virtual void SetPictures(const std::vector<std::span<const std::uint8_t>>& pictures);

  void SetEventSink(EventSink sink) { sink_ = std::move(sink); }

  // The common visible property (5); the control shows when both visibilities allow it.
  void SetCommonVisible(bool visible);

 protected:
  void SetKitVisible(bool visible);
  bool KitVisible() const { return kitVisible_; }
  void Raise(std::int32_t eventIndex, std::int32_t first, std::int32_t second);

  static QPixmap LoadPicture(std::span<const std::uint8_t> bytes);

 private:
  void ApplyVisibility();

  EventSink sink_;
  bool commonVisible_ = true;
  bool kitVisible_ = true;
};

}  // namespace kit
