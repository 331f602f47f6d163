// A page has no window icon: its favicon (rays.svg, named in index.html)
// shows in the tab instead.
#include "window/window_icon.h"

namespace runtime {

std::span<const std::uint32_t> window_icon() { return {}; }

} // namespace runtime
