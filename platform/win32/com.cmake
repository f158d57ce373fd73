# Automation objects by late binding: VBScript.RegExp over PCRE2, Adodb.Stream over iconv.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PCRE2_16 REQUIRED IMPORTED_TARGET libpcre2-16)
add_library(win32_com STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Com.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Variant.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegExpObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamObject.cpp
)
target_link_libraries(win32_com PUBLIC win32_core PRIVATE PkgConfig::PCRE2_16)
