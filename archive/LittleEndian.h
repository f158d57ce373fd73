#pragma once
// Numbers as ZIP stores them: `bytes` bytes, least significant first.

#include <cstdint>

inline std::uint64_t ReadLe(const std::uint8_t* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}
