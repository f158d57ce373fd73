#pragma once
// The program's resources, compiled in as byte buffers.

#include <cstdint>
#include <span>

namespace resources {

// The download engine library, written out as "xldl.dll".
std::span<const std::uint8_t> EngineLibrary();

// The command interpreter's executable ("cmd.exe") that batch files run under.
std::span<const std::uint8_t> CommandInterpreter();

// The main window's skin pictures (PNG).
std::span<const std::uint8_t> SkinBackground();
std::span<const std::uint8_t> SkinMinimiseButton();
std::span<const std::uint8_t> SkinMinimiseButtonHover();
std::span<const std::uint8_t> SkinMinimiseButtonPressed();
std::span<const std::uint8_t> SkinCloseButton();
std::span<const std::uint8_t> SkinCloseButtonHover();
std::span<const std::uint8_t> SkinCloseButtonPressed();
std::span<const std::uint8_t> SkinStartButton();
std::span<const std::uint8_t> SkinStartButtonHover();
std::span<const std::uint8_t> SkinStartButtonPressed();
std::span<const std::uint8_t> SkinStartButtonDisabled();
std::span<const std::uint8_t> SkinProgressTrack();
std::span<const std::uint8_t> SkinProgressFill();
std::span<const std::uint8_t> SkinComboBox();

}  // namespace resources
