// Where a running program stands, and the same as bytes: all that another
// instance of the same build needs to go on from it, showing the same
// picture and drawing the same rays at the same ticks. The page hands its
// program over to a new instance of itself to give back the memory a large
// size made it take, as WebAssembly's memory never shrinks.
#pragma once

#include "rays/ray_state.h"
#include "window/window_runtime.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace rays {

struct ProgramState {
    runtime::WindowRuntime::Carried runtime;
    RayState form;
};

[[nodiscard]] std::vector<std::byte> to_bytes(const ProgramState& state);
// Nothing where `bytes` are not what to_bytes() made; whether the state in
// them is one a run reaches is the program's to judge.
[[nodiscard]] std::optional<ProgramState> from_bytes(std::span<const std::byte> bytes);

} // namespace rays
