#include "platform/kit/ComboboxEx.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "platform/kit/KitFont.h"
#include "platform/kit/KitIndices.h"
#include "platform/kit/QtText.h"

namespace kit {
namespace {

constexpr int kTextInset = 10;
constexpr int kVisibleRows = 8;
constexpr int kFontPixels = 13;

}  // namespace

// The drop-down: a pop-up window holding the list, as a combo box builds it. A pop-up closes
// on a press outside it and on Escape in QWidget's own handlers, which a scroll area does not
// run, so the list cannot be the pop-up itself.
class ComboboxEx::ListPopup : public QFrame {
 public:
  explicit ListPopup(ComboboxEx* box)
      : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint), box_(box) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Qt hands the closing press on by itself only when its pointer and keyboard grabs for
    // the pop-up succeeded, which is not sure (under Xvfb without a window manager it does
    // not happen); the pop-up hands it on itself, so that it always arrives, and once.
    setAttribute(Qt::WA_NoMouseReplay);
  }

 protected:
  // A press outside closes the list and then acts on what it was aimed at, so that a button
  // pressed while the list is open takes that press; a press on the box only closes the list.
  void mousePressEvent(QMouseEvent* event) override {
    const QPoint global = event->globalPosition().toPoint();
    const bool outside = !rect().contains(event->position().toPoint());
    QFrame::mousePressEvent(event);
    if (!outside || box_->rect().contains(box_->mapFromGlobal(global))) return;
    QWidget* target = QApplication::widgetAt(global);
    QWindow* window = target ? target->window()->windowHandle() : nullptr;
    if (!window) return;
    const QPointF local = window->mapFromGlobal(global);
    QCoreApplication::postEvent(
        window, new QMouseEvent(QEvent::MouseButtonPress, local, local, event->globalPosition(),
                                event->button(), event->buttons(), event->modifiers()));
  }

  void hideEvent(QHideEvent* event) override {
    QFrame::hideEvent(event);
    box_->ListClosed();
  }

 private:
  ComboboxEx* box_;
};

ComboboxEx::ComboboxEx(QWidget* parent)
    : ControlWidget(parent),
      edit_(new QLineEdit(this)),
      popup_(std::make_unique<ListPopup>(this)),
      list_(new QListWidget(popup_.get())) {
  popup_->layout()->addWidget(list_);
  edit_->setFrame(false);
  edit_->setStyleSheet(QStringLiteral(
      "QLineEdit { background: transparent; color: #e2f0f5; selection-background-color: "
      "#2c8fb0; }"));
  QObject::connect(edit_, &QLineEdit::textEdited,
                   [this](const QString& text) { boxText_ = ToText(text); });

  list_->setFocusPolicy(Qt::NoFocus);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setStyleSheet(QStringLiteral(
      "QListWidget { background: #10303d; color: #e2f0f5; border: 1px solid #4fb3d1; "
      "outline: 0; } QListWidget::item { padding: 4px 8px; } QListWidget::item:hover, "
      "QListWidget::item:selected { background: #1f6f8b; color: white; }"));
  list_->setMouseTracking(true);
  QObject::connect(list_, &QListWidget::itemClicked,
                   [this](QListWidgetItem* item) { ChooseItem(list_->row(item)); });
  ApplyFont();
  ApplyInputMode();
}

ComboboxEx::~ComboboxEx() = default;

bool ComboboxEx::SetProperty(std::int32_t index, const text::PropertyValue& value) {
  switch (index) {
    case kBoxText:
      boxText_ = value.text;
      ShowBoxText();
      break;
    case kBoxInputMode:
      inputMode_ = value.number;
      ApplyInputMode();
      break;
    case kBoxKitVisible:
      SetKitVisible(value.number != 0);
      return true;
    case kBoxFontName:
      fontName_ = value.text;
      ApplyFont();
      break;
    default:
      return false;
  }
  update();
  return true;
}

bool ComboboxEx::GetProperty(std::int32_t index, text::PropertyValue& value) const {
  switch (index) {
    case kBoxText:
      value.text = boxText_;
      return true;
    case kBoxInputMode:
      value.number = inputMode_;
      return true;
    case kBoxKitVisible:
      value.number = KitVisible() ? 1 : 0;
      return true;
    case kBoxFontName:
      value.text = fontName_;
      return true;
    default:
      return false;
  }
}

void ComboboxEx::SetPictures(const std::vector<std::span<const std::uint8_t>>& pictures) {
  face_ = pictures.empty() ? QPixmap() : LoadPicture(pictures.front());
  update();
}

void ComboboxEx::AddItem(const text::Text& title) {
  items_.push_back(title);
  list_->addItem(FromText(title));
}

void ComboboxEx::PopUpList() {
  if (popup_->isVisible()) return;
  const int rows = std::clamp(ItemCount(), 1, kVisibleRows);
  const int rowHeight = std::max(list_->sizeHintForRow(0), 24);
  // The list is as wide as the box, or wider when an item title needs it.
  int listWidth = width();
  const QFontMetrics metrics(list_->font());
  for (const text::Text& item : items_) {
    listWidth = std::max(listWidth, metrics.horizontalAdvance(FromText(item)) + 28);
  }
  popup_->resize(listWidth, rows * rowHeight + 2);
  popup_->move(mapToGlobal(QPoint(0, height())));
  list_->clearSelection();
  popup_->show();
}

text::Text ComboboxEx::ItemText(int index) const {
  if (index < 0 || index >= ItemCount()) return text::Text();
  return items_[static_cast<size_t>(index)];
}

bool ComboboxEx::IsListOpen() const { return popup_->isVisible(); }

void ComboboxEx::ChooseItem(int row) {
  popup_->hide();
  if (row < 0 || row >= ItemCount()) return;
  boxText_ = items_[static_cast<size_t>(row)];
  ShowBoxText();
  update();
}

void ComboboxEx::ShowBoxText() {
  edit_->setText(FromText(boxText_));
  // A text longer than the edit part shows its beginning.
  edit_->setCursorPosition(0);
}

void ComboboxEx::ApplyInputMode() {
  // Mode 1 lets the text come only from the list: the edit part shows it but takes no input,
  // and a click anywhere on the box opens the list.
  const bool typing = inputMode_ == 0;
  edit_->setReadOnly(!typing);
  edit_->setAttribute(Qt::WA_TransparentForMouseEvents, !typing);
  edit_->setFocusPolicy(typing ? Qt::StrongFocus : Qt::NoFocus);
}

void ComboboxEx::ApplyFont() {
  const QFont font = KitFont(fontName_, kFontPixels);
  edit_->setFont(font);
  list_->setFont(font);
}

int ComboboxEx::ArrowWidth() const { return std::min(height(), width() / 3); }

void ComboboxEx::resizeEvent(QResizeEvent*) {
  edit_->setGeometry(kTextInset, 2, std::max(width() - ArrowWidth() - kTextInset - 2, 0),
                     std::max(height() - 4, 0));
}

void ComboboxEx::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!face_.isNull()) {
    painter.drawPixmap(rect(), face_);
    return;
  }
  painter.setPen(QColor(79, 179, 209));
  painter.setBrush(QColor(16, 48, 61));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  const QPointF centre(width() - ArrowWidth() / 2.0, height() / 2.0);
  const QPointF arrow[] = {centre + QPointF(-5, -2), centre + QPointF(5, -2),
                           centre + QPointF(0, 4)};
  painter.setBrush(QColor(226, 240, 245));
  painter.setPen(Qt::NoPen);
  painter.drawPolygon(arrow, 3);
}

void ComboboxEx::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) PopUpList();
}

void ComboboxEx::ListClosed() {
  pointerOnBoxAtClose_ = rect().contains(mapFromGlobal(QCursor::pos()));
}

void ComboboxEx::enterEvent(QEnterEvent* event) {
  // When the list closes with the pointer on the box (Escape, or a press on the box), the box
  // is told the pointer entered without its having moved; that opens nothing.
  if (std::exchange(pointerOnBoxAtClose_, false)) return;
  const QPoint at = event->position().toPoint();
  Raise(kBoxPointerEntered, at.x(), at.y());
}

void ComboboxEx::leaveEvent(QEvent*) { pointerOnBoxAtClose_ = false; }

}  // namespace kit
