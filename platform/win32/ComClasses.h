#pragma once
// The automation classes this layer provides, for CreateObject.

#include "platform/win32/Variant.h"

namespace com {

ObjectRef CreateRegExpObject();  // "VBScript.RegExp"
ObjectRef CreateStreamObject();  // "Adodb.Stream"

}  // namespace com
