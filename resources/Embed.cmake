# Writes a C++ source that holds the bytes of INPUT as resources::SYMBOL(). A missing INPUT
# fails the build: a program with an empty resource would build and fail only in users' hands.
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "no file to embed as ${SYMBOL}: ${INPUT}")
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" lines "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${lines}")
if(size EQUAL 0)
  set(body "0")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include <cstddef>
#include <cstdint>
#include <span>

namespace resources {
namespace {
const std::uint8_t kBytes[] = {
${body}
};
}  // namespace

std::span<const std::uint8_t> ${SYMBOL}() { return {kBytes, ${size}}; }

}  // namespace resources
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
