/*
 * Code 1 stores first as the frame's notify entry and answers 0; every other code answers -1.
 */
#include "platform/kit/KitLibrary.h"

namespace kit {
namespace {

std::intptr_t g_frameNotifyEntry = 0;

}  // namespace

std::intptr_t KitLibraryNotify(std::int32_t code, std::intptr_t first, std::intptr_t) {
  if (code != 1) return -1;
  g_frameNotifyEntry = first;
  return 0;
}

}  // namespace kit
