// render_pixels TICKS SEED WIDTHxHEIGHT DPI OUT.ppm: the picture after TICKS
// ticks, as rays-render draws it on Linux, from the Windows build of the
// same code, written as a binary PPM for the test to compare.
#include "headless/headless_runtime.h"
#include "rays/form1.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    int width = 0, height = 0;
    if (argc != 6 || std::sscanf(argv[3], "%dx%d", &width, &height) != 2) {
        std::fputs("usage: render_pixels TICKS SEED WIDTHxHEIGHT DPI OUT.ppm\n", stderr);
        return 2;
    }
    runtime::HeadlessRuntime headless(width, height, std::atof(argv[4]), std::strtoull(argv[2], nullptr, 10));
    rays::Form1 form(headless);
    headless.run(form, std::atol(argv[1]));

    std::FILE* out = std::fopen(argv[5], "wb");
    if (!out) return 1;
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    for (const std::uint32_t pixel : headless.pixels()) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                      static_cast<unsigned char>(pixel)};
        std::fwrite(rgb, 1, 3, out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
