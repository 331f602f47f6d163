# What the two Windows toolchain files share: the posix-thread mingw-w64
# compilers (the win32-thread ones have no std::thread or std::mutex), the
# cross pkg-config, and a search that never looks at the host's Linux
# libraries. Everything is linked statically, so that rays.exe needs no DLL
# beside it. Expects RAYS_MINGW_TRIPLET.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${RAYS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RAYS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${RAYS_MINGW_TRIPLET}-windres)
set(PKG_CONFIG_EXECUTABLE ${RAYS_MINGW_TRIPLET}-pkg-config CACHE FILEPATH "The cross pkg-config")

set(CMAKE_FIND_ROOT_PATH /usr/${RAYS_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
