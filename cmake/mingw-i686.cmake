# Cross-building the disc's 32-bit Windows program with Debian's MinGW-w64 toolchain.
set(ORVANE_MINGW_ARCH i686)
set(ORVANE_WINE wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
