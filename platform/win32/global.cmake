# Global memory blocks and the lstr* text routines.
add_library(win32_global STATIC
  ${CMAKE_CURRENT_LIST_DIR}/GlobalMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Lstr.cpp
)
target_link_libraries(win32_global PUBLIC win32_core)
