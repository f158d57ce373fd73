/*
 * Handles the close, minimise and category-box pointer events, each acting directly on the frame;
 * the pointer coordinates they receive go unused.
 */
#include "app/MainWindowHandlers.h"

#include "app/MainWindowIds.h"
#include "platform/frame/Program.h"
#include "platform/frame/Properties.h"

void OnCloseButtonPressed(std::int32_t, std::int32_t) {
  // A running download is abandoned; the engine is not told.
  frame::EndProgram(0);
}

void OnMinimiseButtonPressed(std::int32_t, std::int32_t) {
  text::PropertyValue minimised;
  minimised.number = frame::kDisplayMinimised;
  frame::WriteProperty(kMainWindow, kMainWindowSelf, frame::kWindowPropertyDisplayState, minimised);
}

void OnCategoryBoxPointerEntered(std::int32_t, std::int32_t) {
  frame::PopUpList(kMainWindow, kCategoryBox);
}
