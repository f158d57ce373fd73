# Calls of linked libraries' commands with command arguments.
add_library(frame_command STATIC ${CMAKE_CURRENT_LIST_DIR}/LibraryCommandCall.cpp)
target_link_libraries(frame_command PUBLIC frame_text)
