# Cross-building the Windows program as a 64-bit program, for the machines whose kernel runs no
# 32-bit programs (and so no 32-bit Wine); the disc ships the 32-bit one. Debian's `wine` picks
# the 32-bit loader whenever it is installed, so the 64-bit one is named.
set(ORVANE_MINGW_ARCH x86_64)
set(ORVANE_WINE /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
