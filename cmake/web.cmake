# rays as a web page, built with emscripten: `emcmake cmake -S . -B build-web`
# (what `make web` runs). The animation, its drawing and the shared window
# loop become WebAssembly; the browser is the window system
# (src/window/web/). No cairo, xcb or Wayland: the page is static files in
# build-web/page that any web server can serve.

# The canvas blends with SSE2 intrinsics where it has them; emscripten can
# turn them into wasm's 128-bit SIMD. In Chromium that drew no faster (17 ns
# a copied pixel either way, 5 runs each), and browsers older than the SIMD
# (Safari before 16.4) could not run the page: off unless asked for.
option(RAYS_WEB_SIMD "Build the page with WebAssembly SIMD" OFF)
if(RAYS_WEB_SIMD)
  add_compile_options(-msimd128 -msse2)
endif()

# emcc runs its JavaScript optimiser on node, which needs acorn: a Node.js
# that is not Debian's does not look in Debian's module folder for it.
if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

# emcmake has node run the tests with --experimental-wasm-threads, an option
# Node.js 20 and later refuse; the tests use no threads.
list(REMOVE_ITEM CMAKE_CROSSCOMPILING_EMULATOR --experimental-wasm-threads)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR} CACHE STRING
    "The JavaScript engine that runs the tests" FORCE)

add_subdirectory(src/window)

if(BUILD_TESTING)
  add_subdirectory(tests/web)
endif()

# The page's cost per frame in headless Chromium, once in a short smoke mode
# so that CI keeps it working: `bench/web-frame` for the figures.
if(RAYS_BENCH)
  add_test(NAME bench.web_frame
           COMMAND ${PROJECT_SOURCE_DIR}/bench/web-frame --seconds 1 --runs 1 --size 640x360 --build ${PROJECT_BINARY_DIR})
  set_tests_properties(bench.web_frame PROPERTIES LABELS "bench;browser" RUN_SERIAL TRUE)
endif()
