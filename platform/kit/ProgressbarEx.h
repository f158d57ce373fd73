#pragma once
// The skinned progress bar: a track picture with the fill picture drawn over it up to the
// position. The position is kept between 0 and the maximum when it is written.

#include <QPixmap>

#include "platform/kit/ControlWidget.h"

namespace kit {

class ProgressbarEx : public ControlWidget {
 public:
  explicit ProgressbarEx(QWidget* parent);

  bool SetProperty(std::int32_t index, const text::PropertyValue& value) override;
  bool GetProperty(std::int32_t index, text::PropertyValue& value) const override;
  // Two pictures: the track and the fill.
  void SetPictures(const std::vector<std::span<const std::uint8_t>>& pictures) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap track_, fill_;
  std::int64_t position_ = 0;
  std::int64_t maximum_ = 100;
};

}  // namespace kit
