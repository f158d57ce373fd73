# Private heaps (HeapCreate and its companions) with a fault seam for tests.
add_library(win32_heap STATIC ${CMAKE_CURRENT_LIST_DIR}/Heap.cpp)
