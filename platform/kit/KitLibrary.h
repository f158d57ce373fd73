#pragma once
#include <cstdint>

namespace kit {

// The kit's notify entry in the program's library list: code 1 hands over the frame's system
// notify entry and answers 0; every other code changes nothing and answers -1.
std::intptr_t KitLibraryNotify(std::int32_t code, std::intptr_t first, std::intptr_t second);

}  // namespace kit
