#pragma once
// Identifiers of the main window and its controls, as the window description gives them.

#include "platform/frame/WindowDescription.h"

constexpr frame::WindowId kMainWindow = 0x52010001;
constexpr frame::ControlId kMainWindowSelf = 0x06010000;

constexpr frame::ControlId kSkinWindow = 0x16010002;      // 窗口EX1
constexpr frame::ControlId kMinimiseButton = 0x16010009;  // 按钮_最小化
constexpr frame::ControlId kCloseButton = 0x1601000A;     // 按钮_关闭
constexpr frame::ControlId kStartButton = 0x1601000B;     // 按钮_开始下载
constexpr frame::ControlId kProgressBar = 0x1601001D;     // 进度条EX1
constexpr frame::ControlId kPercentLabel = 0x1601002D;    // 标签_下载进度
constexpr frame::ControlId kStatusLabel = 0x1601002E;     // 标签_下载状态
constexpr frame::ControlId kProgressTimer = 0x160100DE;   // 时钟1
constexpr frame::ControlId kCategoryBox = 0x1601E70D;     // 组合框EX1
constexpr frame::ControlId kTitleLabel = 0x1601E70E;      // 标签_标题
constexpr frame::ControlId kSeparatorLabel = 0x1601E713;  // 标签EX1
constexpr frame::ControlId kArchiveControl = 0x1601E72B;  // ZIP压缩1
constexpr frame::ControlId kCleanupTimer = 0x1601E72F;    // 时钟2

// The archive control's type: the fourth library of the program, its first type.
constexpr std::uint32_t kArchiveControlType = 0x00040001;
