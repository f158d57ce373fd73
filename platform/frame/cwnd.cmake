# The window class library under the frame: CWnd with its message table, and the device
# contexts and drawing objects it paints with, over Qt 6.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(frame_cwnd STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Cwnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Cdc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GdiObjects.cpp
)
target_link_libraries(frame_cwnd PUBLIC win32_core PRIVATE kit Qt6::Widgets)
