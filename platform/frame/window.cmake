# The window side of the frame: files, the HTTP read for the update list, and the windows,
# properties, events, timers, message boxes, message loop and exit sequence over Qt 6.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(frame_files STATIC ${CMAKE_CURRENT_LIST_DIR}/Files.cpp)
target_link_libraries(frame_files PUBLIC frame_text win32_core)

add_library(frame_http STATIC ${CMAKE_CURRENT_LIST_DIR}/HttpRead.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/InternetLibrary.cpp)
target_link_libraries(frame_http PUBLIC frame_text PRIVATE curl_toolbox)

add_library(frame STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FrameRuntime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameTimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Properties.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageBox.cpp
)
target_link_libraries(frame PUBLIC frame_text frame_files frame_http frame_dll kit win32_core
                      win32_com
                      Qt6::Widgets)
