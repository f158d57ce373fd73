# The system's HTTP client (WinHTTP) over libcurl.
find_package(CURL REQUIRED)
add_library(win32_winhttp STATIC ${CMAKE_CURRENT_LIST_DIR}/WinHttp.cpp)
target_link_libraries(win32_winhttp PUBLIC win32_core PRIVATE CURL::libcurl)
