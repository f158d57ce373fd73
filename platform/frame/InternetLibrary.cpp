/*
 * Answers the library protocol's notify codes: the start code stores the frame's system notify
 * entry and the end code clears it.
 */
#include "platform/frame/InternetLibrary.h"

namespace frame {

namespace {
std::intptr_t g_systemNotifyEntry = 0;
}

std::intptr_t InternetLibraryNotify(std::int32_t code, std::intptr_t first, std::intptr_t) {
  switch (code) {
    case 1:
      g_systemNotifyEntry = first;
      return 0;
    case 6:
      g_systemNotifyEntry = 0;
      return 0;
    default:
      return -1;
  }
}

}  // namespace frame
