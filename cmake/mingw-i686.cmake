# Cross-compiling for 32-bit Windows: cmake --toolchain cmake/mingw-i686.cmake
# SSE2 arithmetic rather than the x87's 80-bit registers, so that every
# float is rounded as on x86_64 and the pictures are the same to the pixel.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(RAYS_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
