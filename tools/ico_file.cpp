#include "tools/ico_file.h"

namespace tools {
namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kBitmapHeaderSize = 40;

void put16(std::vector<unsigned char>& out, std::uint32_t value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>(value >> 8 & 0xFF));
}

void put32(std::vector<unsigned char>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Each row of the mask is padded to a whole number of 32-bit words.
std::size_t mask_row_bytes(int side) { return (static_cast<std::size_t>(side) + 31) / 32 * 4; }

std::size_t image_bytes(const IconImage& image) {
    const auto side = static_cast<std::size_t>(image.side);
    return kBitmapHeaderSize + side * side * 4 + mask_row_bytes(image.side) * side;
}

void put_image(std::vector<unsigned char>& out, const IconImage& image) {
    const auto side = static_cast<std::uint32_t>(image.side);
    put32(out, kBitmapHeaderSize);
    put32(out, side);
    put32(out, side * 2); // the colour bitmap and the mask, one above the other
    put16(out, 1);        // planes
    put16(out, 32);       // bits per pixel
    put32(out, 0);        // BI_RGB
    put32(out, static_cast<std::uint32_t>(image_bytes(image) - kBitmapHeaderSize));
    for (int i = 0; i < 4; ++i) put32(out, 0); // resolution, palette: none
    // Bottom-up rows, each pixel as B, G, R, A: ARGB read little-endian.
    for (int y = image.side - 1; y >= 0; --y)
        for (int x = 0; x < image.side; ++x) put32(out, image.pixels[static_cast<std::size_t>(y * image.side + x)]);
    out.insert(out.end(), mask_row_bytes(image.side) * side, 0);
}

} // namespace

std::vector<unsigned char> ico_file(std::span<const IconImage> images) {
    std::vector<unsigned char> out;
    put16(out, 0); // reserved
    put16(out, 1); // an icon, not a cursor
    put16(out, static_cast<std::uint32_t>(images.size()));
    auto offset = static_cast<std::uint32_t>(kDirectorySize + kEntrySize * images.size());
    for (const IconImage& image : images) {
        out.push_back(static_cast<unsigned char>(image.side)); // width; 0 would mean 256
        out.push_back(static_cast<unsigned char>(image.side)); // height
        out.push_back(0);                                      // no palette
        out.push_back(0);                                      // reserved
        put16(out, 1);                                         // planes
        put16(out, 32);                                        // bits per pixel
        const auto size = static_cast<std::uint32_t>(image_bytes(image));
        put32(out, size);
        put32(out, offset);
        offset += size;
    }
    for (const IconImage& image : images) put_image(out, image);
    return out;
}

} // namespace tools
