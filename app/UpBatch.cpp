// The self-update's batch file, in a file of its own so that the command interpreter's tests run
// the very bytes the program writes without linking the rest of the program.

#include <string_view>

#include "app/SelfUpdate.h"

namespace {

constexpr std::string_view kUpBatch =
    "@echo off\r\n"
    "taskkill /f /im update.exe\r\n"
    "del /q /f /a \"%cd%\\update.exe\r\n"
    "ren \"%cd%\\update(1).exe\" update.exe\r\n"
    "start update\r\n"
    "del /q /f /a \"%cd%\\up.bat";

}  // namespace

text::Bytes UpBatchBytes() { return text::Bytes(kUpBatch.begin(), kUpBatch.end()); }
