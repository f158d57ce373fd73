# The start-program service: starts programs and batch files without a shell; batch files run
# under the command interpreter that the program hands over (SetCommandInterpreter).
add_library(frame_run STATIC ${CMAKE_CURRENT_LIST_DIR}/StartProgram.cpp)
target_link_libraries(frame_run PUBLIC frame_text win32_core PRIVATE cmd_process)
