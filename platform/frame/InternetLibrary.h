#pragma once
// The internet library: the program's third linked library, whose service is the frame's
// HTTP read (HttpRead.h). It takes part in the library protocol like the others.

#include <cstdint>

namespace frame {

// Code 1 hands over the frame's system notify entry, code 6 tells that the program ends;
// any other code answers -1.
std::intptr_t InternetLibraryNotify(std::int32_t code, std::intptr_t first, std::intptr_t second);

}  // namespace frame
