#pragma once
// Moved to platform/text; this forward stays only until the last files that name the old
// place are rewritten.
#include "platform/text/Number.h"
