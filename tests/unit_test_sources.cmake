# The unit tests that need no display and no library beyond the standard
# one: the desktop build runs them natively, the web build as WebAssembly.
# With them, the program that every entry runs, which a hand-over carries.
set(rays_unit_test_sources
  form1_test.cpp
  blend_test.cpp
  canvas_test.cpp
  canvas_resolution_test.cpp
  runtime_parts_test.cpp
  phase_schedule_test.cpp
  tick_schedule_test.cpp
  window_loop_test.cpp
  program_state_test.cpp
  picture_buffers_test.cpp
  headless_test.cpp
  command_line_test.cpp)
set(rays_unit_test_program_sources src/window/program.cpp src/window/program_state.cpp)
