# The DLL command table: functions of other libraries bound by name on first use.
add_library(frame_dll STATIC ${CMAKE_CURRENT_LIST_DIR}/DllCommand.cpp)
target_link_libraries(frame_dll PUBLIC frame_text win32_core ${CMAKE_DL_LIBS})
