# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threading
# variant, which gives std::thread). Used by the mingw preset (./build.sh mingw):
#   cmake --preset mingw

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_zepbase_mingw x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_zepbase_mingw}-gcc-posix ${_zepbase_mingw}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_zepbase_mingw}-g++-posix ${_zepbase_mingw}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_zepbase_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_zepbase_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
