# Files through handles, directories and file times.
add_library(win32_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Directories.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileTime.cpp
)
target_link_libraries(win32_files PUBLIC win32_core)
