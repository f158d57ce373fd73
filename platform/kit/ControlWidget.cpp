#include "platform/kit/ControlWidget.h"

namespace kit {

ControlWidget::ControlWidget(QWidget* parent) : QWidget(parent) {}

void ControlWidget::SetPictures(const std::vector<std::span<const std::uint8_t>>&) {}

void ControlWidget::SetCommonVisible(bool visible) {
  commonVisible_ = visible;
  ApplyVisibility();
}

void ControlWidget::SetKitVisible(bool visible) {
  kitVisible_ = visible;
  ApplyVisibility();
}

void ControlWidget::ApplyVisibility() { setVisible(commonVisible_ && kitVisible_); }

void ControlWidget::Raise(std::int32_t eventIndex, std::int32_t first, std::int32_t second) {
  // The handler may end the program or load windows; the sink is copied so that it outlives
  // anything the handler does to this control.
  EventSink sink = sink_;
  if (sink) sink(eventIndex, first, second);
}

QPixmap ControlWidget::LoadPicture(std::span<const std::uint8_t> bytes) {
  QPixmap picture;
  if (!bytes.empty()) picture.loadFromData(bytes.data(), static_cast<uint>(bytes.size()));
  return picture;
}

}  // namespace kit
