#pragma once
// The skinned label: one line of caption in its font, drawn over whatever lies behind it.

#include <QColor>

#include "platform/kit/ControlWidget.h"
#include "platform/text/Text.h"

namespace kit {

class LabelEx : public ControlWidget {
 public:
  explicit LabelEx(QWidget* parent);

  bool SetProperty(std::int32_t index, const text::PropertyValue& value) override;
  bool GetProperty(std::int32_t index, text::PropertyValue& value) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  text::Text caption_;
  text::Text fontName_;
  int fontSize_ = 13;
  bool bold_ = false;
  std::int64_t alignment_ = 0;
  QColor colour_{226, 240, 245};
};

}  // namespace kit
