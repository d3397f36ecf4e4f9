# Cross build for 32-bit Windows with mingw-w64: the program that ships.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KW_TRIPLET i686-w64-mingw32)
set(KW_BITS 32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
