/*
 * Builds the main window as data: each control's kind, identifier, position, skin pictures,
 * initial properties and bound events. Small adapters unpack each event record into the matching
 * handler defined elsewhere. The window-created event starts everything else. kCategoryLabels is
 * read by the readiness handler, which fills the box, and by the start handler, which looks up
 * each label's tag in the update list.
 */
#include "app/MainWindow.h"

#include "app/MainWindowHandlers.h"
#include "app/MainWindowIds.h"
#include "app/PatchInstallation.h"
#include "app/PatchRequest.h"
#include "app/ProgramVersion.h"
#include "app/ProgressTimer.h"
#include "archive/ExtractZip.h"
#include "platform/frame/Properties.h"
#include "platform/kit/KitIndices.h"
#include "resources/Resources.h"

// The tag between 【 and 】 is what the start handler searches for in the update list, so changing a
// tag changes which link its category finds.
const std::array<const char*, 6> kCategoryLabels = {
    "【QRTZ】星砂纹章", "【VMKA】远帆社图录",          "【LPNX】银钥灵图鉴",
    "【KORV】KORVELLE", "【RHVN】青岚飞羽Ravenhollow", "【TMDL】潮痕之门Tidemarkline",
};

namespace {

// Number and Words each fill one member of the value and leave the other at its default; the index
// picks the kit property that is set.
frame::InitialProperty Number(std::int32_t index, std::int64_t value) {
  frame::InitialProperty property;
  property.index = index;
  property.value.number = value;
  return property;
}

frame::InitialProperty Words(std::int32_t index, const text::Text& value) {
  frame::InitialProperty property;
  property.index = index;
  property.value.text = value;
  return property;
}

// The adapters give the frame one signature for every event; arguments[0] and [1] become the
// handlers' x and y.
void MainWindowReady(frame::EventRecord&) { OnMainWindowReady(); }
void CloseButtonPressed(frame::EventRecord& record) {
  OnCloseButtonPressed(record.arguments[0], record.arguments[1]);
}
void MinimiseButtonPressed(frame::EventRecord& record) {
  OnMinimiseButtonPressed(record.arguments[0], record.arguments[1]);
}
void CategoryBoxPointerEntered(frame::EventRecord& record) {
  OnCategoryBoxPointerEntered(record.arguments[0], record.arguments[1]);
}
void StartButtonPressed(frame::EventRecord& record) {
  OnStartButtonPressed(record.arguments[0], record.arguments[1]);
}
void ProgressTimerTick(frame::EventRecord&) { OnProgressTimer(); }
void CleanupTimerTick(frame::EventRecord&) { OnCleanupTimer(); }
// The handler answers nothing, so the extraction is never asked to stop.
void ArchiveProgress(frame::EventRecord& record) { OnArchiveProgress(record.arguments[0]); }

// Only the fields shared by all controls are set here; the caller adds pictures, initial
// properties and events per control.
frame::ControlDescription Control(const char* name, frame::ControlKind kind, frame::ControlId id,
                                  int left, int top, int width, int height) {
  frame::ControlDescription control;
  control.name = name;
  control.kind = kind;
  control.id = id;
  control.left = left;
  control.top = top;
  control.width = width;
  control.height = height;
  return control;
}

constexpr const char* kFontName = "微软雅黑";
constexpr std::int64_t kTitleColour = 0xF2D58A;
constexpr std::int64_t kTextColour = 0xE2F0F5;
constexpr std::int64_t kFaintColour = 0x3F8AA3;

}  // namespace

frame::WindowDescription MainWindowDescription() {
  using frame::ControlKind;
  frame::WindowDescription window;
  window.id = kMainWindow;
  window.selfId = kMainWindowSelf;
  // PROGRAM_VERSION_TEXT is a string literal, so the adjacent literals join into one title ending
  // in "V2.0" while PROGRAM_VERSION is 2.0.
  window.title = "岚牌阁Varno数据更新 V" PROGRAM_VERSION_TEXT;
  window.left = 50;
  window.top = 50;
  window.width = 639;
  window.height = 445;
  // The window-created event runs OnMainWindowReady, which deploys the engine package and fills
  // the category box.
  window.events = {{frame::kWindowCreatedEvent, &MainWindowReady}};

  auto skin = Control("窗口EX1", ControlKind::WindowEx, kSkinWindow, 48, 256, 48, 48);
  skin.pictures = {resources::SkinBackground()};

  auto title = Control("标签_标题", ControlKind::LabelEx, kTitleLabel, 34, 277, 334, 24);
  title.initial = {Number(kit::kLabelKitVisible, 1),
                   Words(kit::kLabelCaption,
                         "【岚牌阁Varno数据更新·V" PROGRAM_VERSION_TEXT "】  www.varno.example"),
                   Words(kit::kLabelFontName, "华文行楷"),
                   Number(kit::kLabelFontSize, 14),
                   Number(kit::kLabelBold, 1),
                   Number(kit::kLabelTextColour, kTitleColour)};

  auto minimise = Control("按钮_最小化", ControlKind::ButtonEx, kMinimiseButton, 379, 280, 16, 16);
  minimise.pictures = {resources::SkinMinimiseButton(), resources::SkinMinimiseButtonHover(),
                       resources::SkinMinimiseButtonPressed()};
  minimise.events = {{kit::kButtonLeftButtonDown, &MinimiseButtonPressed}};

  auto close = Control("按钮_关闭", ControlKind::ButtonEx, kCloseButton, 399, 280, 16, 16);
  close.pictures = {resources::SkinCloseButton(), resources::SkinCloseButtonHover(),
                    resources::SkinCloseButtonPressed()};
  close.events = {{kit::kButtonLeftButtonDown, &CloseButtonPressed}};

  auto box = Control("组合框EX1", ControlKind::ComboboxEx, kCategoryBox, 56, 300, 184, 38);
  box.pictures = {resources::SkinComboBox()};
  // The prompt text holds no 【】 tag, so pressing start before choosing a category yields an empty
  // tag and the select-first message.
  box.initial = {Words(kit::kBoxFontName, kFontName), Words(kit::kBoxText, "请选择需要下载的补丁"),
                 Number(kit::kBoxInputMode, 0)};
  box.events = {{kit::kBoxPointerEntered, &CategoryBoxPointerEntered}};

  // The fourth picture belongs to the disabled state that ShowDownloading sets while a download
  // runs.
  auto start = Control("按钮_开始下载", ControlKind::ButtonEx, kStartButton, 250, 294, 160, 51);
  start.pictures = {resources::SkinStartButton(), resources::SkinStartButtonHover(),
                    resources::SkinStartButtonPressed(), resources::SkinStartButtonDisabled()};
  start.events = {{kit::kButtonLeftButtonDown, &StartButtonPressed}};

  auto bar = Control("进度条EX1", ControlKind::ProgressbarEx, kProgressBar, 56, 348, 348, 26);
  bar.pictures = {resources::SkinProgressTrack(), resources::SkinProgressFill()};
  // The bar starts hidden with a maximum of 100, so its position is the whole percent; the
  // progress timer runs completion when the position equals this maximum.
  bar.initial = {Number(kit::kBarKitVisible, 0), Number(kit::kBarMaximum, 100)};

  auto percent = Control("标签_下载进度", ControlKind::LabelEx, kPercentLabel, 67, 346, 328, 32);
  // Hidden until ShowDownloading; the first progress tick replaces this caption.
  percent.initial = {Number(kit::kLabelKitVisible, 0), Words(kit::kLabelCaption, "获取数据中..."),
                     Words(kit::kLabelFontName, kFontName),
                     Number(kit::kLabelTextColour, kTextColour),
                     Number(kit::kLabelAlignment, kit::kAlignCentre)};

  auto separator = Control("标签EX1", ControlKind::LabelEx, kSeparatorLabel, 37, 357, 380, 32);
  // text::Text(63, '_') is a run of 63 underscores.
  separator.initial = {Number(kit::kLabelKitVisible, 1),
                       Words(kit::kLabelCaption, text::Text(63, '_')),
                       Number(kit::kLabelTextColour, kFaintColour)};

  auto status = Control("标签_下载状态", ControlKind::LabelEx, kStatusLabel, 58, 371, 340, 24);
  status.initial = {Number(kit::kLabelKitVisible, 0),
                    Words(kit::kLabelCaption, ""),
                    Words(kit::kLabelFontName, kFontName),
                    Number(kit::kLabelFontSize, 12),
                    Number(kit::kLabelTextColour, kTextColour),
                    Number(kit::kLabelAlignment, kit::kAlignLeftBottom)};

  auto progressTimer = Control("时钟1", ControlKind::Timer, kProgressTimer, 31, 234, 32, 32);
  // Both timers start at period 0, stopped: ShowDownloading starts the progress timer and
  // OnArchiveProgress starts the clean-up timer.
  progressTimer.initial = {Number(frame::kTimerPropertyPeriod, 0)};
  progressTimer.events = {{frame::kTimerTickEvent, &ProgressTimerTick}};
  auto cleanupTimer = Control("时钟2", ControlKind::Timer, kCleanupTimer, 8, 240, 24, 32);
  cleanupTimer.initial = {Number(frame::kTimerPropertyPeriod, 0)};
  cleanupTimer.events = {{frame::kTimerTickEvent, &CleanupTimerTick}};

  // kArchiveControlType ties this control to the archive library; its progress event reaches
  // OnArchiveProgress, which records that an extraction reached 100.
  auto archive = Control("ZIP压缩1", ControlKind::LibraryControl, kArchiveControl, 64, 240, 32, 24);
  archive.libraryType = kArchiveControlType;
  archive.events = {{kExtractionProgressEvent, &ArchiveProgress}};

  window.controls = {skin,    title,     minimise, close,         box,          start,  bar,
                     percent, separator, status,   progressTimer, cleanupTimer, archive};
  return window;
}
