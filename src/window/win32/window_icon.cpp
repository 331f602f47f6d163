// On Windows the icon is the executable's own resource (rays.rc), which the
// window class carries: the window runtime hands the platform none.
#include "window/window_icon.h"

namespace runtime {

std::span<const std::uint32_t> window_icon() { return {}; }

} // namespace runtime
