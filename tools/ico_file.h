// A Windows icon file (.ico) of square images, each stored as Windows has
// always read them: a 32-bit bottom-up bitmap with straight alpha, then a
// 1-bit mask that the alpha makes unneeded (all zero, "draw this pixel").
// Windows 7 reads these at every size; PNG-compressed images it takes only
// at 256 pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tools {

struct IconImage {
    int side = 0;                      // pixels, at most 255
    std::vector<std::uint32_t> pixels; // side * side, rows top down, ARGB, straight alpha
};

std::vector<unsigned char> ico_file(std::span<const IconImage> images);

} // namespace tools
