# Cross-build for 64-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64). Usage (tests and the tool are off in a cross build):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-win -j4
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVANEL_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Prefix of the mingw-w64 tools")

# The posix thread model: GCC 12's win32 model has no std::mutex. Its
# winpthread runtime is linked statically with the rest (-static), so the
# DLL still depends on system DLLs only.
find_program(CMAKE_C_COMPILER NAMES ${ORVANEL_MINGW_PREFIX}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ORVANEL_MINGW_PREFIX}-g++-posix REQUIRED)
# The DLL's version resource and its MSVC import library.
find_program(CMAKE_RC_COMPILER NAMES ${ORVANEL_MINGW_PREFIX}-windres REQUIRED)
find_program(CMAKE_DLLTOOL NAMES ${ORVANEL_MINGW_PREFIX}-dlltool REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVANEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built for the target run under Wine when one is asked for.
find_program(ORVANEL_WINE NAMES wine64 wine)
if(ORVANEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANEL_WINE})
endif()
