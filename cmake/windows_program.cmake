# The Windows program: rays.exe with its icon, version record and manifest;
# rays.scr, the same program under the name that makes it a screen saver;
# and their installer. All three go into bin/ of the build folder.
enable_language(RC)

# The icon is drawn by rays-icon, a Linux tool (cairo): `make windows`
# builds it first and names it here.
set(RAYS_ICON_TOOL "" CACHE FILEPATH "rays-icon built for the build machine, which draws the program's .ico")
if(NOT RAYS_ICON_TOOL)
  message(FATAL_ERROR "A Windows build needs RAYS_ICON_TOOL, a rays-icon built for this machine "
                      "(make windows builds one and passes it)")
endif()

set(RAYS_BIN_DIR ${PROJECT_BINARY_DIR}/bin)
set(generated ${PROJECT_BINARY_DIR}/generated)
set(RAYS_ICO ${generated}/rays.ico)
set(RAYS_MANIFEST ${PROJECT_SOURCE_DIR}/src/window/win32/rays.manifest)
# "1.00" is version 1.0.0.0 to Windows.
math(EXPR version_minor "${PROJECT_VERSION_MINOR}")
set(RAYS_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${version_minor},0,0")
# The resources of rays.exe and of rays.scr differ in the file name their
# version record gives.
foreach(suffix exe scr)
  set(RAYS_ORIGINAL_FILENAME rays.${suffix})
  configure_file(${PROJECT_SOURCE_DIR}/src/window/win32/rays.rc.in ${generated}/rays-${suffix}.rc @ONLY)
  set_source_files_properties(${generated}/rays-${suffix}.rc PROPERTIES OBJECT_DEPENDS "${RAYS_ICO};${RAYS_MANIFEST}")
endforeach()
add_custom_command(OUTPUT ${RAYS_ICO}
                   COMMAND ${RAYS_ICON_TOOL} --ico ${RAYS_ICO}
                   DEPENDS ${RAYS_ICON_TOOL}
                   COMMENT "Drawing the program's icon" VERBATIM)

# rays-tick-log.exe, for the tests: the same program, a line on standard
# error for every tick.
set(programs rays)
if(RAYS_TICK_LOG)
  list(APPEND programs rays-tick-log)
endif()
foreach(program IN LISTS programs)
  add_library(${program}-code OBJECT src/window/win32/win_main.cpp src/window/program.cpp)
  target_link_libraries(${program}-code PRIVATE rays_form runtime_win32 saver_arguments)
  # The screen saver is the same program: its name says which it is. Its
  # own resources give that name.
  foreach(suffix exe scr)
    set(target ${program}-${suffix})
    # WIN32: a window program, which opens no console.
    add_executable(${target} WIN32 $<TARGET_OBJECTS:${program}-code> ${generated}/rays-${suffix}.rc)
    target_link_libraries(${target} PRIVATE rays_form runtime_win32 saver_arguments shell32)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${program} SUFFIX .${suffix}
                                               RUNTIME_OUTPUT_DIRECTORY ${RAYS_BIN_DIR})
    # Without symbols: Windows' tools do not read them.
    target_link_options(${target} PRIVATE -s)
  endforeach()
endforeach()
if(RAYS_TICK_LOG)
  target_compile_definitions(rays-tick-log-code PRIVATE RAYS_TICK_LOG)
endif()

# The installer, built with NSIS's makensis.
option(RAYS_INSTALLER "Build the Windows installer (NSIS)" ON)
if(RAYS_INSTALLER)
  find_program(MAKENSIS makensis REQUIRED)
  set(RAYS_INSTALLER_FILE ${RAYS_BIN_DIR}/rays-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR}-setup.exe)
  set(nsis_script ${PROJECT_SOURCE_DIR}/data/windows/rays.nsi)
  add_custom_command(OUTPUT ${RAYS_INSTALLER_FILE}
                     COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DARCH=${CMAKE_SYSTEM_PROCESSOR}
                             -DBIN_DIR=${RAYS_BIN_DIR} -DICON=${RAYS_ICO} -DOUT_FILE=${RAYS_INSTALLER_FILE}
                             ${nsis_script}
                     DEPENDS rays-exe rays-scr ${RAYS_ICO} ${nsis_script}
                     COMMENT "Building the installer" VERBATIM)
  add_custom_target(installer ALL DEPENDS ${RAYS_INSTALLER_FILE})
endif()
