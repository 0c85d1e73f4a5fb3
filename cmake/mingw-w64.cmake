# Cross-building the Windows console edition with Debian's mingw-w64 (x86-64). The
# posix thread model: the win32 one has no std::mutex, condition variables or atomic
# waits in this GCC.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NUMINO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NUMINO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NUMINO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${NUMINO_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${NUMINO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Run under wine, for the tests' discovery and the tests themselves.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
