// What the kit's controls show: each shows only when both of its visibilities allow it; the
// progress bar keeps its position between 0 and its maximum and fills its track that far; a
// label draws its caption where its alignment puts it; the skinned window wears its picture
// over the whole window, has no frame and is dragged by its face.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/kit/ButtonEx.h"
#include "platform/kit/ComboboxEx.h"
#include "platform/kit/KitIndices.h"
#include "platform/kit/LabelEx.h"
#include "platform/kit/ProgressbarEx.h"
#include "platform/kit/WindowEx.h"
#include "tests/kit/KitWindow.h"

namespace {

// Fills only the number field, leaving the text at its default.
text::PropertyValue Number(std::int64_t number) {
  text::PropertyValue value;
  value.number = number;
  return value;
}

// Fills only the text field, leaving the number at its default.
text::PropertyValue Caption(const text::Text& text) {
  text::PropertyValue value;
  value.text = text;
  return value;
}

// EXPECT rather than ASSERT, so a failed read reports its index and the test goes on with whatever
// number the value holds.
std::int64_t Read(const kit::ControlWidget& control, std::int32_t index) {
  text::PropertyValue value;
  EXPECT_TRUE(control.GetProperty(index, value)) << index;
  return value.number;
}

// A picture of one colour, or of two side by side, as a skin file carries it.
std::vector<std::uint8_t> Png(QColor left, QColor right, int width = 8, int height = 4) {
  // Columns with x below width / 2 take the left colour: at width 8, columns 0 to 3 are left and 4
  // to 7 are right; the image is then saved as PNG into memory through a QBuffer.
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixelColor(x, y, x < width / 2 ? left : right);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

using DisplayTest = kittest::KitWindow;

// Each kind is tried with all four pairs of common and own visibility; it shows only for true and
// true, and its own property reads back as written whatever the common one is.
TEST_F(DisplayTest, AControlShowsOnlyWhenBothVisibilitiesAllow) {
  struct Kind {
    const char* name;
    kit::ControlWidget* control;
    std::int32_t kitVisible;
  } kinds[] = {
      {"button", Add<kit::ButtonEx>(10, 10, 50, 20), kit::kButtonKitVisible},
      {"label", Add<kit::LabelEx>(10, 40, 50, 20), kit::kLabelKitVisible},
      {"bar", Add<kit::ProgressbarEx>(10, 70, 50, 20), kit::kBarKitVisible},
      {"box", Add<kit::ComboboxEx>(10, 100, 50, 20), kit::kBoxKitVisible},
  };
  // The window is shown first, since a child of a window that is not shown is never visible and
  // every case would pass as false.
  Show();
  for (const Kind& kind : kinds) {
    for (bool common : {true, false}) {
      for (bool own : {true, false}) {
        SCOPED_TRACE(std::string(kind.name) + (common ? " common" : "") + (own ? " own" : ""));
        kind.control->SetCommonVisible(common);
        ASSERT_TRUE(kind.control->SetProperty(kind.kitVisible, Number(own ? 1 : 0)));
        EXPECT_EQ(kind.control->isVisible(), common && own);
        EXPECT_EQ(Read(*kind.control, kind.kitVisible), own ? 1 : 0);
      }
    }
  }
}

// The default maximum is 100; a position above the maximum is cut to it, a negative one becomes 0,
// and a maximum of 0 or below holds the position at 0.
TEST_F(DisplayTest, TheBarKeepsItsPositionBetweenZeroAndItsMaximum) {
  auto* bar = Add<kit::ProgressbarEx>(56, 148, 348, 26);
  EXPECT_EQ(Read(*bar, kit::kBarMaximum), 100);
  struct Case {
    std::int64_t maximum, written, kept;
  } cases[] = {
      {100, 50, 50}, {100, 100, 100}, {100, 101, 100}, {100, 1000000, 100},
      {100, -1, 0},  {0, 5, 0},       {-7, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maximum) + " " + std::to_string(c.written));
    // The maximum is written before the position, so each position is checked against that case's
    // maximum.
    ASSERT_TRUE(bar->SetProperty(kit::kBarMaximum, Number(c.maximum)));
    ASSERT_TRUE(bar->SetProperty(kit::kBarPosition, Number(c.written)));
    EXPECT_EQ(Read(*bar, kit::kBarPosition), c.kept);
  }
  // A maximum lowered below the position takes the position with it.
  bar->SetProperty(kit::kBarMaximum, Number(100));
  bar->SetProperty(kit::kBarPosition, Number(80));
  // The position of 80 is above the new maximum of 50, so it drops to 50.
  bar->SetProperty(kit::kBarMaximum, Number(50));
  EXPECT_EQ(Read(*bar, kit::kBarPosition), 50);
}

// The track is all blue and the fill all red; pixels are sampled at mid-height at 5, 25, 50 and 95
// percent of the width.
TEST_F(DisplayTest, TheBarFillsItsTrackUpToThePosition) {
  auto* bar = Add<kit::ProgressbarEx>(56, 148, 348, 26);
  const std::vector<std::uint8_t> track = Png(Qt::blue, Qt::blue);
  const std::vector<std::uint8_t> fill = Png(Qt::red, Qt::red);
  // Pictures are given in order: the track first, then the fill.
  bar->SetPictures({track, fill});
  Show();
  for (std::int64_t position : {0, 30, 70, 100}) {
    SCOPED_TRACE(position);
    bar->SetProperty(kit::kBarPosition, Number(position));
    const QImage shown = bar->grab().toImage();
    for (int percent : {5, 25, 50, 95}) {
      // At position 30 the samples at 5 and 25 percent are red and those at 50 and 95 blue; at 0
      // all are blue, and at 100 all are red.
      const QColor expected = percent < position ? Qt::red : Qt::blue;
      EXPECT_EQ(shown.pixelColor(shown.width() * percent / 100, shown.height() / 2), expected)
          << percent << "%";
    }
  }
}

// Where a label's ink lies, as the columns and rows that differ from the label without caption.
struct Ink {
  // -1 means no pixel differed from the blank label.
  int left = -1, right = -1, top = -1, bottom = -1;
};

// Rows are scanned top to bottom, so top is the first row with a differing pixel and bottom the
// last; left and right are the smallest and largest differing columns. Both images must be the
// same size.
Ink InkOf(const QImage& shown, const QImage& blank) {
  Ink ink;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      if (shown.pixel(x, y) == blank.pixel(x, y)) continue;
      if (ink.left < 0 || x < ink.left) ink.left = x;
      if (x > ink.right) ink.right = x;
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
    }
  }
  return ink;
}

// The blank picture is grabbed after the font is set and before any caption, so every pixel that
// differs later belongs to the caption.
TEST_F(DisplayTest, ALabelDrawsItsCaptionWhereItsAlignmentPutsIt) {
  auto* label = Add<kit::LabelEx>(67, 146, 328, 60);
  label->SetProperty(kit::kLabelFontName, Caption("微软雅黑"));
  label->SetProperty(kit::kLabelFontSize, Number(16));
  Show();
  const QImage blank = label->grab().toImage();
  ASSERT_TRUE(label->SetProperty(kit::kLabelCaption, Caption("获取数据中...")));
  struct Case {
    std::int64_t alignment;
    std::function<void(const Ink&, const QImage&)> check;
  } cases[] = {
      {kit::kAlignLeft,
       [](const Ink& ink, const QImage& shown) {
         EXPECT_LE(ink.left, 3);
         // top + bottom close to the height means the ink is centred vertically: in a 60-pixel
         // label, ink from row 22 to row 38 sums to 60, and 8 allows the centre to be off by 4
         // pixels.
         EXPECT_LE(std::abs(ink.top + ink.bottom - shown.height()), 8);
       }},
      {kit::kAlignCentre,
       [](const Ink& ink, const QImage& shown) {
         // The margin left of the ink and the margin right of it may differ by at most 3 pixels.
         EXPECT_LE(std::abs(ink.left - (shown.width() - 1 - ink.right)), 3);
         EXPECT_LE(std::abs(ink.top + ink.bottom - shown.height()), 8);
       }},
      {kit::kAlignLeftBottom,
       [](const Ink& ink, const QImage& shown) {
         EXPECT_LE(ink.left, 3);
         // The ink must reach into the last 8 rows of the label.
         EXPECT_GE(ink.bottom, shown.height() - 8);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    ASSERT_TRUE(label->SetProperty(kit::kLabelAlignment, Number(c.alignment)));
    const QImage shown = label->grab().toImage();
    const Ink ink = InkOf(shown, blank);
    // ASSERT, because with nothing drawn every later check would compare the -1 fields.
    ASSERT_GE(ink.left, 0) << "nothing drawn";
    // More than 40 pixels wide, so a stray speck is not taken for the caption.
    EXPECT_GT(ink.right - ink.left, 40);
    c.check(ink, shown);
  }
  // An empty caption draws nothing.
  label->SetProperty(kit::kLabelCaption, Caption(""));
  // With no pixel differing, left keeps its -1.
  EXPECT_EQ(InkOf(label->grab().toImage(), blank).left, -1);
}

// The skin control is hidden, and its picture is painted on the top-level window, which it makes
// frameless and translucent.
TEST_F(DisplayTest, TheSkinnedWindowWearsItsPictureAndHasNoFrame) {
  auto* skin = Add<kit::WindowEx>(48, 56, 48, 48);
  skin->SetPictures({Png(Qt::red, Qt::blue, 84, 70)});
  Show();
  EXPECT_TRUE(window_.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window_.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_FALSE(skin->isVisible());
  // The picture is stretched over the whole window, whatever its own size.
  const QImage shown = window_.grab().toImage();
  // The picture is 84 by 70 but the window is 400 by 300, so red and blue at the corners show it
  // stretched.
  EXPECT_EQ(shown.pixelColor(2, 2), QColor(Qt::red));
  // The red half ends at the window's middle: 4 pixels left of the middle is red, and 4 pixels
  // right of it is blue.
  EXPECT_EQ(shown.pixelColor(window_.width() / 2 - 4, window_.height() - 3), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(window_.width() / 2 + 4, 2), QColor(Qt::blue));
  EXPECT_EQ(shown.pixelColor(window_.width() - 3, window_.height() - 3), QColor(Qt::blue));
}

TEST_F(DisplayTest, TheSkinnedWindowIsDraggedByItsFace) {
  Add<kit::WindowEx>(48, 56, 48, 48);
  Show();
  const QPoint before = window_.pos();
  // The press lands on the window's face, away from the skin control at 48, 56.
  Press(&window_, QPoint(300, 250));
  QTest::mouseMove(window_.windowHandle(), QPoint(340, 270));
  Release(&window_, QPoint(300, 250));
  // The pointer moved 40 right and 20 down from the press, and the window moves by the same
  // amount.
  EXPECT_EQ(window_.pos(), before + QPoint(40, 20));
}

}  // namespace
