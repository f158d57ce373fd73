/*
 * Starts and ends COM for the calling thread via CoInitialize and CoUninitialize.
 */
#include "web/ComInitialize.h"

#include "platform/win32/Com.h"

namespace web {

void ComInitialize() { CoInitialize(nullptr); }

void ComUninitialize() { CoUninitialize(); }

}  // namespace web
