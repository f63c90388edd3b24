# Cross build for 64-bit Windows with Debian's mingw-w64 g++ in its posix
# thread flavour (package g++-mingw-w64-x86-64-posix), which std::thread
# needs. Everything links statically, so kolla.exe needs no DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kolla_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kolla_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kolla_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${kolla_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kolla_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under wine.
find_program(KOLLA_WINE NAMES wine wine64)
if(KOLLA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KOLLA_WINE})
endif()
