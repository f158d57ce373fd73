# The system's HTTP client (WinHTTP) over the libcurl toolbox, in files by concern: the handle
# table, addresses, the transfer and the calls.
add_library(win32_winhttp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/WinHttpHandles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WinHttpAddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WinHttpTransfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WinHttpCalls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WinHttpTesting.cpp)
target_link_libraries(win32_winhttp PUBLIC win32_core PRIVATE curl_toolbox)
